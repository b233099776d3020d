#include "app/publish/upload_run.h"

#include "app/publish/calendar_rows.h"
#include "app/publish/ftp_status_receiver.h"
#include "app/publish/session_setup.h"
#include "app/publish/upload_dates.h"
#include "app/publish/upload_lock_waits.h"
#include "app/publish/upload_mail.h"
#include "app/publish/upload_marks.h"
#include "app/startup/config_model.h"
#include "app/startup/globals.h"
#include "app/startup/paths.h"
#include "app/startup/tab_store.h"
#include "app/window/window1.h"
#include "common/calendar_copy.h"
#include "common/local_publish.h"
#include "common/server_encoding.h"
#include "common/timed_upload_copy.h"
#include "ftp/ftp_session.h"
#include "platform/files/user_folders.h"
#include "platform/gui/progress_wheel.h"
#include "platform/gui/style_grid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <vector>

namespace orrimo {

namespace {

bool g_running = false;

struct RunGuard
{
    RunGuard() { g_running = true; }
    ~RunGuard() { g_running = false; }
};

// What the run knows about one calendar row.
struct RowState
{
    bool due = false;
    QString source;    // the calendar's own file
    QString copyPath;  // empty: no upload copy in this run
    QString copyError; // why a due row has no upload copy
    qint64 copyLength = 0;
    double copyTime = 0;
    platform::FileIdentity copySource; // the file the copy was made from
    bool timeSettled = false;          // copyTime may be stored as the row's upload date
    bool failed = false;               // its copy, or a Local-mode copy of it, failed in this run
};

bool marked(const QString& marks, int r)
{
    return r >= 1 && r <= marks.size() && marks.at(r - 1) == QLatin1Char('T');
}

QString sourcePath(const gui::StyleGrid* local, int r)
{
    return local->CellText(1, r) + local->CellText(2, r);
}

void startRun(Window1& w, int rows)
{
    auto* line = w.control<QLabel>(QStringLiteral("StaticText1"), 8);
    line->clear();
    line->repaint();
    auto* wheel = w.control<gui::ProgressWheel>(QStringLiteral("PW_UploadAll"));
    wheel->setVisible(true);
    wheel->repaint();
    w.control<QPushButton>(QStringLiteral("UpLoadAll"))->setEnabled(false);
    if (PublishGridRow(w, ShownUploadConfig(w), 1) == 0)
        return;
    auto* grid = w.control<gui::StyleGrid>(QStringLiteral("CaltoPublish"));
    for (int r = 1; r <= rows; ++r) {
        if (Globals::rienpict)
            grid->setCellPicture(3, r, Globals::rienpict->Pic, Globals::rienpict->Left, Globals::rienpict->Top);
        grid->setCellText(6, r, QString());
    }
}

// A row is due when a configuration marks it and either every row is uploaded or its file changed since its last
// upload: its time differs from its upload date, or it is no longer the file the last copy of its calendar this
// program delivered was made from (a file renamed over it within the same second). When every row is uploaded, an
// unmarked row whose file exists is due too. A marked row whose file is gone (or is a folder) stays due: its copy
// fails and says why.
void decideDueRows(Window1& w, std::vector<RowState>& rows)
{
    const int n = ConfigCount(w);
    const int count = int(rows.size()) - 1;
    for (int c = 0; c < n; ++c) {
        CheckConfigIndex(w, c);
        for (int r = 1; r <= count; ++r)
            if (marked(w.ToBePublish.at(c), r))
                rows[r].due = true;
    }
    const bool onlyModified = w.control<QCheckBox>(QStringLiteral("CB_UploadModCalendar"))->isChecked();
    const auto* local = w.control<gui::StyleGrid>(QStringLiteral("local_ics"));
    for (int r = 1; r <= count; ++r) {
        const platform::FolderItem file = folderitemfrompath(sourcePath(local, r));
        if (file.isNull() || !file.Exists() || file.Directory())
            continue;
        if (!onlyModified)
            rows[r].due = true;
        else if (double(file.ModificationTime()) == w.moddate.at(r) &&
                 !DeliveredFiles().Replaced(local->CellText(1, r), local->CellText(2, r),
                                            platform::IdentityAt(file.path())))
            rows[r].due = false;
    }
}

// One upload copy per due row; the file's time is read just before its copy is made, so that a change made
// after the copy still counts as a change at the next run, and again after it, so that a change made during the
// copy or within the same second keeps the row due. A due row whose copy cannot be made (the private folder
// refused, the file gone or unreadable) keeps the reason.
void makeCopies(Window1& w, std::vector<RowState>& rows)
{
    QString folderError;
    const QString folder = UploadCopyFolder(&folderError);
    const auto* local = w.control<gui::StyleGrid>(QStringLiteral("local_ics"));
    for (int r = 1; r < int(rows.size()); ++r) {
        if (!rows[r].due)
            continue;
        if (folder.isEmpty()) {
            rows[r].copyError = folderError;
            continue;
        }
        const QString path = sourcePath(local, r);
        const QString name = UploadFileName(local->CellText(3, r));
        const TimedUploadCopy timed = MakeTimedUploadCopy(path, name.chopped(4), folder);
        const UploadCopyResult& copy = timed.copy;
        if (!copy.ok) {
            rows[r].copyError = copy.error;
            continue;
        }
        rows[r].source = path;
        rows[r].copyPath = copy.path;
        rows[r].copyLength = platform::FolderItem(copy.path).Length();
        rows[r].copyTime = double(timed.fileTime);
        rows[r].copySource = timed.source;
        rows[r].timeSettled = timed.timeSettled;
    }
}

UploadRecord recordFor(const Window1& w, int c, int r, const RowState& row)
{
    const auto* local = w.control<gui::StyleGrid>(QStringLiteral("local_ics"));
    UploadRecord u;
    u.run = Globals::uploadRun;
    u.c = c;
    u.r = r;
    u.configName = w.control<QComboBox>(QStringLiteral("PupM_PHP"))->itemText(c);
    u.folder = local->CellText(1, r);
    u.file = local->CellText(2, r);
    u.copyTime = row.copyTime;
    u.copySource = row.copySource;
    return u;
}

// The session that uploads row r's copy for configuration c, not started yet. Its server, login, password and
// folder, and so its remote file's key and lock, are the configuration's as both programs read them back from the
// preferences file: blanks typed around them would otherwise name one remote file in two ways.
std::shared_ptr<FTPSessionClass> uploadSession(Window1& w, int c, int r, const RowState& row)
{
    auto session = FTPSessionClass::Create(QString::number(Globals::Session.size()));
    SetConfigurationLogin(*session, w, c);
    session->SetServerDirectoryPathName(ConfigurationFolder(w, c));
    session->SetLocalFolderItem(row.copyPath);
    session->ID = UploadID(c, r);
    session->SetStatusReporting(true);
    session->PassiveMode = w.passive.at(c);
    session->SetTimeoutSeconds(w.Timeout.at(c));
    SelectMethodTextEncoding(*session, w.encoding.at(c));
    if (auto* receiver = dynamic_cast<FTPStatusClass*>(session->FTPStatusInstance.get()))
        receiver->SetUploadRecord(recordFor(w, c, r, row));
    return session;
}

// The copy replaces the published file only once it is complete (it is written beside it and renamed over it);
// it never replaces the calendar's own file. Empty when done, else why not.
QString copyIntoLocalFolder(const Window1& w, int c, const RowState& row)
{
    // The folder as both programs read it back from the preferences file, as for an FTP upload.
    const QString path = ConfigurationFolder(w, c);
    const platform::FolderItem folder = folderitemfrompath(path);
    if (folder.isNull() || !folder.Directory())
        return QStringLiteral("The folder does not exist: ") + path;
    return PublishIntoFolder(row.copyPath, folder.path(), row.source).error;
}

void localUpload(Window1& w, int c, int r, RowState& row)
{
    const QString error = copyIntoLocalFolder(w, c, row);
    const bool ok = error.isEmpty();
    if (!ok) {
        row.failed = true;
        ShowRunFailure(w, error);
    }
    MarkUploadResult(w, c, r, ok, -1);
    CountUploadResult(ok);
}

// A calendar without an upload copy fails for every configuration that publishes it; the reason goes on the message
// line at once.
void copyFailed(Window1& w, int c, int r, RowState& row, const QString& reason)
{
    row.failed = true;
    ++Globals::nbpublishcal;
    MarkUploadResult(w, c, r, false, 0);
    CountUploadResult(false);
    ShowRunFailure(w, reason);
}

// Walks configuration c; returns whether it queued anything.
bool walkConfiguration(Window1& w, int c, std::vector<RowState>& rows, int shown)
{
    CheckConfigIndex(w, c);
    const int count = int(rows.size()) - 1;
    w.failedorok[c] = QString(count, QLatin1Char(' '));
    bool queued = false;
    auto* grid = w.control<gui::StyleGrid>(QStringLiteral("CaltoPublish"));
    for (int r = 1; r <= count; ++r) {
        RowState& row = rows[r];
        if (!marked(w.ToBePublish.at(c), r) || !row.due)
            continue;
        if (row.copyPath.isEmpty()) {
            copyFailed(w, c, r, row, row.copyError);
            continue;
        }
        if (c == shown && PublishGridRow(w, c, r)) {
            grid->setCellProgressTopIndent(4, r, 1);
            grid->setCellProgress(4, r, 0, int(qMin<qint64>(row.copyLength, INT_MAX)));
        }
        queued = true;
        ++Globals::nbpublishcal;
        if (w.protocole.at(c) == 0) {
            // Nothing is uploaded without its remote file's lock among the user's programs, taken as it starts.
            auto upload = uploadSession(w, c, r, row);
            ExpectUpload(recordFor(w, c, r, row), row.timeSettled);
            Globals::Session.push_back(upload);
            Globals::uploadQueue.Start(std::move(upload), &FTPSessionClass::StartPutFile, RemoteFileLockGate());
        } else {
            localUpload(w, c, r, row);
        }
    }
    return queued;
}

// The upload times of the rows copied or failed in this run. A row whose FTP uploads have not answered yet keeps
// the date the preferences file holds until they all have (the FTP status receiver sets it then), so that a save
// never says a calendar was delivered before its server said so. A row that failed here is due again next run;
// one whose copy time may not be stored keeps its date, and stays due. A row delivered here whose date is set
// records its copy's file as delivered.
void recordUploadTimes(Window1& w, const std::vector<RowState>& rows)
{
    const auto* local = w.control<gui::StyleGrid>(QStringLiteral("local_ics"));
    for (int r = 1; r < int(rows.size()); ++r) {
        const RowState& row = rows[r];
        const bool copied = row.due && !row.copyPath.isEmpty();
        if (copied && AwaitsUploads(local->CellText(1, r), local->CellText(2, r), row.failed))
            KeepStoredUploadTime(w, r);
        else if (row.failed)
            SetCalendarUploadTime(w, r, 0);
        else if (copied && row.timeSettled) {
            SetCalendarUploadTime(w, r, row.copyTime);
            DeliveredFiles().Record(local->CellText(1, r), local->CellText(2, r), row.copySource);
        }
    }
}

} // namespace

bool UploadRunInProgress()
{
    return g_running;
}

QString UploadCopyFolder(QString* error)
{
    const platform::FolderItem folder = platform::SpecialFolder::ProgramTemporary(QStringLiteral("Orrimo"), error);
    return folder.isNull() ? QString() : folder.path();
}

void RunUploadAll(Window1& w)
{
    // 1. A fresh run.
    Globals::Session.clear();
    Globals::nbpublishcal = 0;
    Globals::OK = 0;
    Globals::failed = 0;
    ++Globals::uploadRun;
    BeginRunDates();
    bool queued = false; // an upload was started or a Local-mode copy made
    {
        RunGuard guard;
        // 2. The shown configuration's publish marks.
        const int shown = ShownUploadConfig(w);
        if (shown >= 0 && shown < ConfigCount(w))
            StorePublishMarks(w, shown);

        const int count = CalendarRowCount(w);
        if (count > 0) {
            startRun(w, count);
            std::vector<RowState> rows(size_t(count) + 1);
            decideDueRows(w, rows);
            makeCopies(w, rows);
            for (int c = 0; c < ConfigCount(w); ++c) {
                if (!walkConfiguration(w, c, rows, shown))
                    continue;
                queued = true;
                if (!w.EmailAdress.at(c).isEmpty() && w.EmailChanged.at(c))
                    SendConfigurationMail(w, c);
            }
            // 8. Upload times.
            recordUploadTimes(w, rows);
        }
    }
    // 9, 10. The end, when nothing is outstanding: "Transfer complete", or the reason of the last calendar that
    // could not be copied (for the upload or into a Local-mode folder). Otherwise the last FTP result ends it.
    if (UploadRunComplete()) {
        const QString done = RunEndMessage();
        EndUploadRun(w, &done);
    }
    if (!queued && Globals::nbpublishcal == 0) {
        const QString nothing = QStringLiteral("Nothing to upload...");
        EndUploadRun(w, &nothing);
        return;
    }
    w.SavePrefs();
}

void Window1::UpLoadAll_Action()
{
    RunUploadAll(*this);
}

} // namespace orrimo
