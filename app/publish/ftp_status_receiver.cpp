#include "app/publish/ftp_status_receiver.h"

#include "app/publish/calendar_rows.h"
#include "app/publish/listing_numbers.h"
#include "app/publish/page_controls.h"
#include "app/publish/remove_list.h"
#include "app/publish/server_browser.h"
#include "app/publish/upload_dates.h"
#include "app/publish/upload_marks.h"
#include "app/publish/upload_run.h"
#include "app/startup/globals.h"
#include "app/startup/prefs_save.h"
#include "app/web/viewer_install.h"
#include "app/window/window1.h"
#include "ftp/ftp_session.h"
#include "platform/gui/progress_wheel.h"
#include "platform/gui/style_grid.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <memory>

namespace orrimo {

namespace {

QLabel* messageLine(Window1& w, int index)
{
    return w.control<QLabel>(QStringLiteral("StaticText1"), index);
}

// Hidden as the control's own state, so that showing its page again does not bring it back.
void hide(Window1& w, const char* name)
{
    ShowPageControl(w, QString::fromLatin1(name), false);
}

// A result that arrives while "Upload All" is still walking its configurations waits until the run has returned:
// the run's own end state (marks reset, counters, upload times) must be in place first.
bool deferWhileRunning(FTPSessionClass* session, void (*again)(FTPSessionClass*))
{
    if (!UploadRunInProgress())
        return false;
    std::weak_ptr<FTPSessionClass> weak = session->weak_from_this();
    QTimer::singleShot(0, [weak, again] {
        if (auto s = weak.lock())
            again(s.get());
    });
    return true;
}

// The run's own save came before its FTP results; the dates they set reach the file now. A save that fails says so
// in place of the run's last message.
void saveRunDates(Window1& w)
{
    QString failure;
    if (!SavePrefs(w, &failure) && !failure.isEmpty())
        ShowRunMessage(w, kPrefsNotSaved + FailureReason(failure));
}

} // namespace

FTPStatusClass::FTPStatusClass(FTPSessionClass* session)
{
    Session = session;
}

void RegisterFTPStatusFactory()
{
    SetFTPStatusFactory([](FTPSessionClass* session) { return std::make_unique<FTPStatusClass>(session); });
}

QString FTPStatusClass::FormatBytes(qint32 bytes)
{
    if (bytes > 1048576)
        return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    if (bytes > 1024)
        return QString::number(qRound(double(bytes) / 1024.0)) + QStringLiteral(" KB");
    return QString::number(bytes) + QStringLiteral(" bytes");
}

// ---- success ----

void FTPStatusClass::Successful_FTP(const QString&)
{
    if (!Session || !Globals::windencours)
        return;
    const QString id = Session->ID;
    if (id.startsWith(QLatin1String("Upload")) && deferWhileRunning(Session, [](FTPSessionClass* s) {
            if (auto* receiver = dynamic_cast<FTPStatusClass*>(s->FTPStatusInstance.get()))
                receiver->Successful_FTP(QString());
        }))
        return;
    handleSuccess(id);
}

void FTPStatusClass::handleSuccess(const QString& id)
{
    Window1& w = *Globals::windencours;
    if (id == QLatin1String("Setup1")) {
        messageLine(w, 0)->setText(QStringLiteral("Default setup copied to destination folder"));
        hide(w, "PW_Setup1");
    } else if (id == QLatin1String("Setup")) {
        messageLine(w, 0)->setText(QStringLiteral("Setup copied to destination folder"));
        hide(w, "PW_Setup");
    } else if (id == QLatin1String("Remove_Browse_server")) {
        if (!staleListing(true))
            FillRemoveList(w, ReadListing(Session->DirectoryFileList), m_listing ? m_listing->config : -1);
        drop();
    } else if (id == QLatin1String("Browse_server")) {
        if (!staleListing(false))
            FillServerBrowser(w, ReadListing(Session->DirectoryFileList));
        drop();
    } else if (id == QLatin1String("Install")) {
        // The tree upload has ended the session itself: no log-off follows.
        ViewerInstalled(w);
        drop();
    } else if (id == QLatin1String("Del_file")) {
        RelistAfterDeletion(w);
    } else if (id == QLatin1String("Logon_Del_folder")) {
        Session->ID = QStringLiteral("EndSessionDel_folder");
        Session->RemoveDir();
        return;
    } else if (id == QLatin1String("Logon_Add_folder")) {
        Session->ID = QStringLiteral("Makedir_Add_folder");
        Session->MakeDir();
        return;
    } else if (id == QLatin1String("Del_folder") || id == QLatin1String("EndSessionDel_folder")) {
        folderDeletionResult(w);
    } else if (id.startsWith(QLatin1String("Upload"))) {
        uploadResult(w, true, QString());
    }
    // Closing step.
    if (!Session)
        return;
    if (Session->ID == QLatin1String("Logoff"))
        drop();
    else
        logOff();
}

bool FTPStatusClass::staleListing(bool removeList) const
{
    return m_listing &&
           !IsLatestListing(removeList ? ListingTarget::RemoveList : ListingTarget::ServerBrowser, m_listing->number);
}

void FTPStatusClass::folderDeletionResult(Window1& w)
{
    w.control<QLineEdit>(QStringLiteral("iPHPPath"))->setText(w.pathencours);
    w.control<QPushButton>(QStringLiteral("Delete_Folder"))->setEnabled(true);
    hide(w, "PW_PHP");
    w.browseserverpush();
}

// ---- upload results ----

void FTPStatusClass::uploadResult(Window1& w, bool ok, const QString& message)
{
    if (m_upload && m_upload->run != Globals::uploadRun)
        return; // a late result of an earlier run neither counts in nor ends the current one
    CountUploadResult(ok);
    // A result goes to the row that now holds the calendar it was queued for, wherever earlier rows went
    // meanwhile; one whose configuration or calendar has gone is counted and otherwise ignored.
    if (const int r = m_upload ? UploadRecordRow(w, *m_upload) : 0) {
        const UploadRecord& u = *m_upload;
        MarkUploadResult(w, u.c, r, ok, ok ? -1 : 0);
        if (const std::optional<double> date = UploadAnswered(u, ok))
            SetCalendarUploadTime(w, r, *date);
    }
    // A failure's text shows whichever calendar it was for, so a run that ends on it never ends on a blank line.
    if (!ok)
        ShowRunFailure(w, message);
    // The last result ends the run, on "Transfer complete" only when nothing of the run failed before it: a success
    // that answers after a failure (an earlier upload's, a Local-mode copy's, an upload copy's) leaves that
    // failure's reason on the line.
    if (UploadRunComplete()) {
        const QString done = RunEndMessage();
        EndUploadRun(w, &done);
        saveRunDates(w);
    }
}

// ---- errors ----

void FTPStatusClass::Error_FTP(const QString& message)
{
    if (!Session || !Globals::windencours)
        return;
    const QString id = Session->ID;
    if (id.startsWith(QLatin1String("Upload")) && UploadRunInProgress()) {
        std::weak_ptr<FTPSessionClass> weak = Session->weak_from_this();
        QTimer::singleShot(0, [weak, message] {
            if (auto s = weak.lock())
                if (auto* receiver = dynamic_cast<FTPStatusClass*>(s->FTPStatusInstance.get()))
                    receiver->Error_FTP(message);
        });
        return;
    }
    handleError(id, message);
}

void FTPStatusClass::handleError(const QString& id, const QString& message)
{
    Window1& w = *Globals::windencours;
    if (id.startsWith(QLatin1String("Remove_Browse_server"))) {
        if (!staleListing(true)) {
            ShowRemoveListingError(w, message);
            hide(w, "PW_Remove");
        }
    } else if (id == QLatin1String("Setup")) {
        messageLine(w, 0)->setText(QStringLiteral("Setup failed to be copied to destination folder"));
        hide(w, "PW_Setup");
        return;
    } else if (id == QLatin1String("Setup1")) {
        messageLine(w, 0)->setText(QStringLiteral("Default setup failed to be copied to destination folder"));
        hide(w, "PW_Setup1");
        return;
    } else if (id.startsWith(QLatin1String("Upload"))) {
        uploadResult(w, false, message);
    } else if (id == QLatin1String("Del_file")) {
        hide(w, "PW_Remove");
        RelistAfterDeletion(w, QStringLiteral("A problem occurs during removing this file. Check your settings."));
    } else if (id.startsWith(QLatin1String("Browse_server"))) {
        if (!staleListing(false)) {
            hide(w, "PW_PHP");
            messageLine(w, 6)->setText(message);
        }
    } else if (id == QLatin1String("Logoff")) {
        drop();
        return;
    } else if (id == QLatin1String("Install")) {
        // An install failure leaves a running "Upload All" alone.
        ViewerInstallFailed(w, message);
    } else {
        configsMessage(w, id, message);
    }
    logOff();
}

void FTPStatusClass::configsMessage(Window1& w, const QString& id, const QString& message)
{
    if (message.left(10) == QLatin1String("Error: 103")) {
        messageLine(w, 6)->setText(QStringLiteral("Failed to connect to server; check your settings"));
    } else if (id == QLatin1String("EndSessionDel_folder") && message.left(10) == QLatin1String("Error: 550")) {
        messageLine(w, 6)->setText(
            QStringLiteral("The directory is not empty. I hope to propose such an option in the next release"));
        hide(w, "PW_PHP");
        w.control<QPushButton>(QStringLiteral("Delete_Folder"))->setEnabled(true);
    } else {
        messageLine(w, 6)->setText(message);
    }
}

// ---- progress ----

void FTPStatusClass::Progress_FTP(qint64 bytes64)
{
    if (!Session || !Globals::windencours)
        return;
    Window1& w = *Globals::windencours;
    const auto bytes = qint32(qBound(qint64(0), bytes64, qint64(INT_MAX)));
    const QString id = Session->ID;
    if (id == QLatin1String("Install")) {
        if (totalbytes < bytes) {
            totalbytes = bytes;
        } else {
            grandtotalbytes += totalbytes;
            totalbytes = bytes;
        }
        const qint64 total = qint64(grandtotalbytes) + bytes;
        auto* bar = w.control<QProgressBar>(QStringLiteral("PBInstall"));
        bar->setValue(int(total / 1000));
        auto* count = w.control<QLabel>(QStringLiteral("Cpt"));
        count->setText(QString::number(total / 1000) + QStringLiteral(" KB"));
        bar->repaint();
        count->repaint();
    }
    // Only the configuration the grid shows has a row to move; the other's progress costs no look-up of its row.
    if (id.startsWith(QLatin1String("Upload")) && m_upload && m_upload->c == ShownUploadConfig(w)) {
        const int r = UploadRecordRow(w, *m_upload);
        if (const int row = r ? PublishGridRow(w, m_upload->c, r) : 0) {
            auto* grid = w.control<gui::StyleGrid>(QStringLiteral("CaltoPublish"));
            grid->setCellProgress(4, row, bytes, grid->CellProgressMaximum(4, row));
        }
    }
}

// ---- log-off ----

void FTPStatusClass::logOff()
{
    // Whatever the session reports from now on is the log-off's result; when the connection is gone, Logoff
    // reports its failure at once, back into Error_FTP under "Logoff", which drops the session.
    FTPSessionClass* session = Session;
    session->ID = QStringLiteral("Logoff");
    session->Logoff();
}

} // namespace orrimo
