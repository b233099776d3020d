#include "daemon/upload_pass.h"

#include "common/calendar_copy.h"
#include "common/folder_from_path.h"
#include "common/local_publish.h"
#include "common/remote_file_lock.h"
#include "common/server_encoding.h"
#include "common/timed_upload_copy.h"
#include "daemon/daemon_log.h"
#include "daemon/daemon_mail.h"
#include "daemon/date_store.h"
#include "daemon/ftp_status_receiver.h"
#include "daemon/remote_file_gate.h"
#include "daemon/settings_load.h"
#include "daemon/soft_quit.h"
#include "daemon/uploads_in_flight.h"
#include "ftp/ftp_session.h"
#include "platform/timer/timer.h"

#include <QFileInfo>
#include <map>
#include <memory>
#include <set>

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
    // The file the copy was made from: the calendar's delivered file once its date is stored (Globals::copiedSources)
    platform::FileIdentity source;
    double storedDate = 0; // the calendar's stored date as the pass began
    bool failed = false;   // the copy or a Local-mode delivery failed in this pass
    // An upload of it was held back: an earlier pass still writes that remote file from another copy. The pass
    // stores no date for it from its copy.
    bool skipped = false;
    // Its file is no longer the one the last copy was made from (renamed over it within the second of its date).
    bool replaced = false;
};

// What one pass shares between its configurations' turns.
struct PassState
{
    std::vector<CopyState> copies;
    std::set<QString> busy; // the remote files that uploads of earlier passes still write
    PassUploadDates::Pass id = 0;
    bool attempted = false; // a delivery was made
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

// The copy named `name` that a calendar whose file is `source` may send without copying it again: the one this pass
// already took for another calendar of that upload name (they share one copy), else one this run made from that file
// as it is now; empty when there is none.
QString reusableCopy(const Globals& g, const std::map<QString, QString>& taken, const QString& name,
                     const platform::FileIdentity& source)
{
    const auto shared = taken.find(name);
    const QString path = shared != taken.end() ? shared->second : g.uploadCopies.CopyOf(name, source);
    return isFile(path) ? path : QString();
}

// Step 2: the upload copies.
std::vector<CopyState> makeCopies(Globals& g)
{
    std::vector<CopyState> copies(size_t(g.nbcalendrier()));
    std::map<QString, QString> taken; // upload file name -> the copy this pass's calendars of that name share
    for (int i = 0; i < g.nbcalendrier(); ++i) {
        const DaemonCalendar& c = g.calendars[size_t(i)];
        CopyState& s = copies[size_t(i)];
        s.storedDate = c.taille;
        const QString source = c.sourcePath();
        if (!isFile(source))
            continue;
        s.sourceExists = true;
        s.fileTime = platform::FolderItem(source).ModificationTime();
        s.source = platform::IdentityAt(source);
        s.replaced = g.copiedSources.Replaced(c.pathIcalFile, c.icalfile, s.source);
        const bool changed = s.replaced || double(s.fileTime) != c.taille;
        const QString name = UploadFileName(c.icalfilerename);
        const QString target = reusableCopy(g, taken, name, s.source);
        if (!g.copyFolder.isEmpty() && !changed && !target.isEmpty()) {
            s.copyPath = taken[name] = target;
            continue;
        }
        // Never over a copy that an upload of an earlier pass has yet to send.
        QString folderError;
        const QString folder =
            g.copyFolder.isEmpty() ? QString() : g.uploadCopies.FolderForNew(g.copyFolder, name, &folderError);
        const TimedUploadCopy timed =
            folder.isEmpty() ? TimedUploadCopy{} : MakeTimedUploadCopy(source, name.chopped(4), folder);
        const UploadCopyResult& copy = timed.copy;
        if (!copy.ok) {
            // Due again at the next pass, for every configuration that marks it.
            s.failed = true;
            LogJob(g, c.icalfilerename + QStringLiteral(" calendar changed but I cannot copy it"));
            continue;
        }
        g.uploadCopies.Written(name, copy.path, timed.source);
        s.source = timed.source;
        s.copyPath = taken[name] = copy.path;
        s.fileTime = timed.fileTime;
        s.timeSettled = timed.timeSettled;
        if (changed)
            LogJob(g, c.icalfilerename + QStringLiteral(" calendar changed"));
    }
    return copies;
}

enum class FtpStart {
    Started,
    Counted, // not handed over: an earlier pass still writes that remote file from a copy of the same file, or has
             // written it whole and still waits for the calendar's other uploads; that upload counts for this pass
    Held     // not handed over: an earlier pass still writes that remote file from another copy
};

// Hands calendar i's upload for configuration j to the queue, which starts it under its remote file's lock
// (daemon/remote_file_gate.h); hands over nothing when an earlier pass still writes that remote file (two uploads at
// once can leave a mix of both on the server), or wrote this copy whole to it and still waits for the calendar.
// A stored date that claims the copy sent is withdrawn (the failed-upload date) before the upload starts: while the
// server's file is rewritten, it does not hold that copy whole.
FtpStart startFtpUpload(Globals& g, int j, int i, const CopyState& s, PassState& pass)
{
    const DaemonConfig& config = g.configs[size_t(j)];
    const DaemonCalendar& c = g.calendars[size_t(i)];
    auto session = FTPSessionClass::Create(QString::number(g.Session.size()));
    session->SetLoginInfo(config.server, config.login, config.password);
    session->SetServerDirectoryPathName(config.path);
    session->SetLocalFolderItem(s.copyPath);
    session->ID = c.icalfilerename + QLatin1Char('_') + QString::number(i);
    session->SetStatusReporting(true);
    session->PassiveMode = config.passive;
    session->SetTimeoutSeconds(config.Timeout);
    SelectMethodTextEncoding(*session, config.Uploadencoding);
    const QString remoteFile = UploadRemoteFileKey(*session);
    if (pass.busy.count(remoteFile))
        return g.uploadDates.HeldBack(pass.id, c.pathIcalFile, c.icalfile, remoteFile, s.source) ? FtpStart::Counted
                                                                                                 : FtpStart::Held;
    if (g.uploadDates.Delivered(pass.id, c.pathIcalFile, c.icalfile, remoteFile, s.source))
        return FtpStart::Counted;
    if (c.taille == double(s.fileTime))
        SetStoredDate(g, i, double(g.dt.TotalSeconds())); // written with the pass's save, before any upload starts
    g.Session.push_back(session);
    UploadRecord record;
    record.calendar = i;
    record.folder = c.pathIcalFile;
    record.file = c.icalfile;
    record.copyPath = s.copyPath;
    record.pass = pass.id;
    ExpectUploadResult(g, *session, record, double(s.fileTime), s.timeSettled, s.source);
    g.uploadQueue.Start(session, &FTPSessionClass::StartPutFile, RemoteFileGate());
    return FtpStart::Started;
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
    s.failed = true; // the date step gives it the failed-upload date
}

// Step 3 for configuration j; returns whether a calendar that changed was delivered for it.
bool deliverConfiguration(Globals& g, int j, PassState& pass)
{
    const DaemonConfig& config = g.configs[size_t(j)];
    bool changed = false;
    for (int i = 0; i < g.nbcalendrier(); ++i) {
        CopyState& s = pass.copies[size_t(i)];
        if (!published(config.ToBePublish, i) || s.copyPath.isEmpty())
            continue;
        const DaemonCalendar& c = g.calendars[size_t(i)];
        const bool modified = s.replaced || double(s.fileTime) != s.storedDate;
        if (!modified && g.uploadModifiyCal) {
            LogJob(g, c.icalfilerename + QStringLiteral(" calendar unchanged"));
            continue;
        }
        if (config.protocole == 0) {
            const FtpStart start = startFtpUpload(g, j, i, s, pass);
            if (start == FtpStart::Counted)
                continue;
            if (start == FtpStart::Held) {
                s.skipped = true; // due again at a later pass
                continue;
            }
        } else {
            copyIntoFolder(g, j, i, s);
        }
        pass.attempted = true;
        if (modified)
            changed = true;
    }
    return changed;
}

// The date step of the last configuration's turn.
//   - A calendar with FTP uploads of this pass, or still waiting from an earlier one, takes its date from their
//     results (FTPStatusClass, daemon/pass_upload_dates.h): a failed Local-mode copy of it in this pass counts as
//     one of their failures, whichever pass waits for them. Those of this pass that have answered already (dropped
//     or failed as their sessions were about to start) settle it now, once the pass has handed over all of them.
//   - One whose upload was held back for a remote file still written from another copy keeps its date: it is due
//     again.
//   - One whose Local-mode copy failed takes the failed-upload date.
//   - While the last FTP outcome is a success, every other calendar whose file exists and whose copy holds its
//     file up to the time stored takes that time (one that does not stays due: the next pass copies it again).
// The file a calendar's copy was made from is recorded as delivered only with a date stored from deliveries that
// all succeeded (here, or with its FTP results): a copy held back or failed leaves the servers with an earlier
// file, which the next change is measured against.
void storeDates(Globals& g, const PassState& pass)
{
    for (int i = 0; i < g.nbcalendrier(); ++i) {
        const CopyState& s = pass.copies[size_t(i)];
        const DaemonCalendar& c = g.calendars[size_t(i)];
        if (s.failed)
            g.uploadDates.Failed(c.pathIcalFile, c.icalfile);
        if (s.skipped || g.uploadDates.Awaits(c.pathIcalFile, c.icalfile))
            continue;
        if (s.failed && !s.copyPath.isEmpty()) {
            SetStoredDate(g, i, double(g.dt.TotalSeconds()));
            continue;
        }
        if (!g.networkavailable || !s.sourceExists || s.failed || s.copyPath.isEmpty() || !s.timeSettled)
            continue;
        if (double(s.fileTime) != c.taille)
            SetStoredDate(g, i, double(s.fileTime));
        g.copiedSources.Record(c.pathIcalFile, c.icalfile, s.source);
    }
    for (const PassUploadDates::Settled& settled : g.uploadDates.EndPass(pass.id, double(g.dt.TotalSeconds()))) {
        for (int i = 0; i < g.nbcalendrier(); ++i) {
            const DaemonCalendar& c = g.calendars[size_t(i)];
            if (c.pathIcalFile == settled.folder && c.icalfile == settled.file)
                SetStoredDate(g, i, settled.date.date);
        }
        if (settled.date.delivered)
            g.copiedSources.Record(settled.folder, settled.file, *settled.date.delivered);
    }
}

} // namespace

void RunUploadPass(Globals& g)
{
    // No pass starts once a quit is asked; with nothing in flight the daemon ends now.
    if (NoteQuitRequest(g)) {
        EndIfQuitReady(g);
        return;
    }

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
    PassState pass;
    pass.id = g.uploadDates.BeginPass();
    pass.copies = makeCopies(g);
    for (const auto& written : g.remoteWrites)
        pass.busy.insert(written.first);

    // 3. Deliveries, dates and mails, configuration by configuration.
    for (int j = 0; j < g.nbconfig(); ++j) {
        const bool changed = deliverConfiguration(g, j, pass);
        if (j == g.nbconfig() - 1)
            storeDates(g, pass);
        if (pass.attempted)
            SaveUploadDates(g);
        const DaemonConfig& config = g.configs[size_t(j)];
        if (changed && g.networkavailable && !config.EmailAdress.isEmpty() && config.EmailChanged)
            SendDaemonNotification(g, j);
    }
    g.uploadCopies.PassHandedOver();

    // 4. The next pass and the watcher.
    if (g.SD)
        g.SD->setPeriod(UploadPeriodMs(g.uploadTime));
    if (g.doiquit)
        g.doiquit->setMode(platform::Timer::ModeMultiple);
}

} // namespace orrimo::daemon
