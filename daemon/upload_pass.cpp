#include "daemon/upload_pass.h"

#include "common/calendar_copy.h"
#include "common/folder_from_path.h"
#include "common/local_publish.h"
#include "common/server_encoding.h"
#include "common/timed_upload_copy.h"
#include "daemon/daemon_log.h"
#include "daemon/daemon_mail.h"
#include "daemon/date_store.h"
#include "daemon/ftp_status_receiver.h"
#include "daemon/settings_load.h"
#include "ftp/ftp_session.h"
#include "platform/timer/timer.h"

#include <QFileInfo>

namespace orrimo::daemon {

namespace {

// What the pass knows about calendar i.
struct CopyState
{
    QString copyPath;    // the upload copy; empty when the calendar's file does not exist or was not copied
    qint64 fileTime = 0; // the file's modification time, read just before the copy
    // fileTime may be stored as the calendar's date: the copy holds the file as it is up to that time's second (a
    // copy made in this pass was not written to during the copy nor within the same second)
    bool timeSettled = true;
    bool sourceExists = false;
    bool failed = false; // the copy or a Local-mode delivery failed in this pass
    // Its file is no longer the one the last copy was made from (renamed over it within the second of its date).
    bool replaced = false;
};

bool isFile(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

bool published(const QString& marks, int i)
{
    return i < marks.size() && marks.at(i) == QLatin1Char('T');
}

QString copyPathFor(const Globals& g, const DaemonCalendar& c)
{
    return g.copyFolder + QLatin1Char('/') + UploadFileName(c.icalfilerename);
}

// Step 2: the upload copies.
std::vector<CopyState> makeCopies(Globals& g)
{
    std::vector<CopyState> copies(size_t(g.nbcalendrier()));
    for (int i = 0; i < g.nbcalendrier(); ++i) {
        const DaemonCalendar& c = g.calendars[size_t(i)];
        CopyState& s = copies[size_t(i)];
        const QString source = c.sourcePath();
        if (!isFile(source))
            continue;
        s.sourceExists = true;
        s.fileTime = platform::FolderItem(source).ModificationTime();
        s.replaced = g.copiedSources.Replaced(c.pathIcalFile, c.icalfile, platform::IdentityAt(source));
        const bool changed = s.replaced || double(s.fileTime) != c.taille;
        const QString target = copyPathFor(g, c);
        if (!g.copyFolder.isEmpty() && !changed && isFile(target)) {
            s.copyPath = target;
            continue;
        }
        const QString name = UploadFileName(c.icalfilerename);
        const TimedUploadCopy timed =
            g.copyFolder.isEmpty() ? TimedUploadCopy{} : MakeTimedUploadCopy(source, name.chopped(4), g.copyFolder);
        const UploadCopyResult& copy = timed.copy;
        if (!copy.ok) {
            // Due again at the next pass, for every configuration that marks it.
            s.failed = true;
            LogJob(g, c.icalfilerename + QStringLiteral(" calendar changed but I cannot copy it"));
            continue;
        }
        g.copiedSources.Record(c.pathIcalFile, c.icalfile, timed.source);
        s.copyPath = copy.path;
        s.fileTime = timed.fileTime;
        s.timeSettled = timed.timeSettled;
        if (changed)
            LogJob(g, c.icalfilerename + QStringLiteral(" calendar changed"));
    }
    return copies;
}

void startFtpUpload(Globals& g, int j, int i, const CopyState& s)
{
    const DaemonConfig& config = g.configs[size_t(j)];
    const DaemonCalendar& c = g.calendars[size_t(i)];
    auto session = FTPSessionClass::Create(QString::number(g.Session.size()));
    g.Session.push_back(session);
    session->SetLoginInfo(config.server, config.login, config.password);
    session->SetServerDirectoryPathName(config.path);
    session->SetLocalFolderItem(s.copyPath);
    session->ID = c.icalfilerename + QLatin1Char('_') + QString::number(i);
    session->SetStatusReporting(true);
    session->PassiveMode = config.passive;
    session->SetTimeoutSeconds(config.Timeout);
    SelectMethodTextEncoding(*session, config.Uploadencoding);
    if (auto* receiver = dynamic_cast<FTPStatusClass*>(session->FTPStatusInstance.get()))
        receiver->SetUploadRecord(UploadRecord{i, c.pathIcalFile, c.icalfile});
    ++g.fichierencours;
    g.uploadQueue.Start(session, &FTPSessionClass::StartPutFile);
}

void copyIntoFolder(Globals& g, int j, int i, CopyState& s)
{
    const DaemonCalendar& c = g.calendars[size_t(i)];
    const platform::FolderItem folder = folderitemfrompath(g.configs[size_t(j)].path);
    // The calendar's own file is never the target: a folder that holds it under its upload name is refused.
    if (!folder.isNull() && PublishIntoFolder(s.copyPath, folder.path(), c.sourcePath()).ok) {
        LogJob(g, c.icalfilerename + QStringLiteral(" calendar changed and copied"));
        return;
    }
    LogJob(g, c.icalfilerename + QStringLiteral(" calendar changed but I cannot copy it"));
    s.failed = true;
    SetStoredDate(g, i, double(g.dt.TotalSeconds()));
}

// Step 3 for configuration j; returns whether a calendar that changed was delivered for it.
bool deliverConfiguration(Globals& g, int j, std::vector<CopyState>& copies, bool* attempted)
{
    const DaemonConfig& config = g.configs[size_t(j)];
    bool changed = false;
    for (int i = 0; i < g.nbcalendrier(); ++i) {
        CopyState& s = copies[size_t(i)];
        if (!published(config.ToBePublish, i) || s.copyPath.isEmpty())
            continue;
        const DaemonCalendar& c = g.calendars[size_t(i)];
        const bool modified = s.replaced || double(s.fileTime) != c.taille;
        if (!modified && g.uploadModifiyCal) {
            LogJob(g, c.icalfilerename + QStringLiteral(" calendar unchanged"));
            continue;
        }
        *attempted = true;
        if (modified)
            changed = true;
        if (config.protocole == 0)
            startFtpUpload(g, j, i, s);
        else
            copyIntoFolder(g, j, i, s);
    }
    return changed;
}

// The date step of the last configuration's turn: every calendar whose file exists and was not left failed, and
// whose copy holds its file up to the time stored (one that does not stays due: the next pass copies it again).
void storeDates(Globals& g, const std::vector<CopyState>& copies)
{
    if (!g.networkavailable)
        return;
    for (int i = 0; i < g.nbcalendrier(); ++i) {
        const CopyState& s = copies[size_t(i)];
        if (!s.sourceExists || s.failed || s.copyPath.isEmpty() || !s.timeSettled)
            continue;
        if (double(s.fileTime) != g.calendars[size_t(i)].taille)
            SetStoredDate(g, i, double(s.fileTime));
    }
}

} // namespace

void RunUploadPass(Globals& g)
{
    // 1. Start of the pass.
    g.Session.clear();
    if (g.doiquit)
        g.doiquit->setMode(platform::Timer::ModeOff);
    // Dates whose save failed (a full disk) are tried again at every pass, whether or not it uploads anything,
    // and before the reload test, which would drop them with the old tree.
    SaveUploadDates(g);
    const LoadResult reload = ReloadIfChanged(g);
    if (reload == LoadResult::NoConfiguration) {
        g.requestQuit(0);
        return;
    }

    // 2. Upload copies.
    std::vector<CopyState> copies = makeCopies(g);

    // 3. Deliveries, dates and mails, configuration by configuration.
    bool attempted = false;
    for (int j = 0; j < g.nbconfig(); ++j) {
        const bool changed = deliverConfiguration(g, j, copies, &attempted);
        if (j == g.nbconfig() - 1)
            storeDates(g, copies);
        if (attempted)
            SaveUploadDates(g);
        const DaemonConfig& config = g.configs[size_t(j)];
        if (changed && g.networkavailable && !config.EmailAdress.isEmpty() && config.EmailChanged)
            SendDaemonNotification(g, j);
    }

    // 4. The next pass and the watcher.
    if (g.SD)
        g.SD->setPeriod(UploadPeriodMs(g.uploadTime));
    if (g.doiquit)
        g.doiquit->setMode(platform::Timer::ModeMultiple);
}

} // namespace orrimo::daemon
