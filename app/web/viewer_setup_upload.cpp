// "Upload Setup" and "Restore default" on the Setup tab: the viewer's settings file, with the tab's choices
// written in or as shipped, published into the folder that holds the configuration's "calendars" folder, by FTP
// (the status receiver reports the session "Setup" or "Setup1") or, in Local mode, at once.
#include "app/publish/page_controls.h"
#include "app/publish/session_setup.h"
#include "app/settings/setup_fields.h"
#include "app/web/viewer_config.h"
#include "app/web/viewer_folder.h"
#include "app/web/viewer_paths.h"
#include "app/window/window1.h"
#include "common/folder_from_path.h"
#include "common/local_publish.h"
#include "ftp/ftp_session.h"
#include "platform/files/atomic_save.h"
#include "platform/files/user_folders.h"
#include "platform/gui/list_box.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>

namespace orrimo {

namespace {

// Neither way of publishing is handed a target name, only a file and a folder, so the working copy
// bears this name too.
const QString kSettingsFileName = QStringLiteral("config.inc.php");
const QString kBadFolder = QStringLiteral("Bad folder structure...");
const QString kSetupCopied = QStringLiteral("Setup copied to destination folder");
const QString kSetupFailed = QStringLiteral("Setup failed to be copied to destination folder");

// "StaticText1" is a control array; element 0 is the Setup tab's line, while the install code
// writes to element 6.
QLabel* setupMessage(Window1& w)
{
    return w.control<QLabel>(QStringLiteral("StaticText1"), 0);
}

QString popupValue(Window1& w, const char* popup)
{
    return ViewerValueOfRow(w.control<QComboBox>(QString::fromLatin1(popup))->currentText());
}

// What the tab shows now, saved or not.
ViewerChoices choicesOnSetupTab(Window1& w)
{
    ViewerChoices c;
    c.defaultView = popupValue(w, "PuPView");
    c.language = popupValue(w, "PupLanguage");
    c.weekStartDay = popupValue(w, "PuPDayStart");
    c.weekLength = popupValue(w, "PupDayDisplay");
    c.dayStart = popupValue(w, "PuPStartTime");
    c.dayEnd = popupValue(w, "PuPEndTime");
    c.gridLength = popupValue(w, "PupGridDistance");
    c.charset = popupValue(w, "PupCharacterSet");
    c.timezone = popupValue(w, "PupTimeZone");
    auto* list = w.control<gui::ListBox>(QStringLiteral("LB_Google"));
    // The last row is left out: three rows give the addresses of rows 0 and 1, and a list with one
    // row or none gives no address.
    for (int i = 0; i + 1 < list->ListCount(); ++i)
        c.remoteCalendars.append(list->Cell(i, 0));
    return c;
}

// The shipped settings file, or a null item (the message line then says why).
platform::FolderItem shippedSettingsFile(Window1& w)
{
    const platform::FolderItem folder = FindViewerFolder();
    const platform::FolderItem file = folder.Directory() ? folder.Child(kSettingsFileName) : platform::FolderItem();
    // A missing viewer folder, a missing file and a folder bearing the file's name all end here
    // with the same message.
    if (file.isNull() || !QFileInfo(file.path()).isFile()) {
        setupMessage(w)->setText(kBadFolder);
        return {};
    }
    return file;
}

// Writes the settings file with the tab's choices into the private temporary folder; its path, or the empty
// text with the reason on the message line.
QString writeWorkingCopy(Window1& w, const platform::FolderItem& shipped)
{
    QFile source(shipped.path());
    if (!source.open(QIODevice::ReadOnly)) {
        setupMessage(w)->setText(QStringLiteral("The viewer's settings file cannot be read: ") + source.errorString());
        return {};
    }
    const ViewerConfigText config = RewriteViewerConfig(source.readAll(), choicesOnSetupTab(w));
    // Checked before anything is written, so a choice that cannot be quoted leaves the temporary
    // folder untouched and nothing is published.
    if (!config.error.isEmpty()) {
        setupMessage(w)->setText(config.error);
        return {};
    }
    const platform::FolderItem temporary = platform::SpecialFolder::Temporary();
    if (temporary.isNull()) {
        setupMessage(w)->setText(kBadFolder);
        return {};
    }
    const QString copy = temporary.Child(kSettingsFileName).path();
    QString error;
    if (!platform::AtomicSave::writeFile(copy, config.text, &error)) {
        setupMessage(w)->setText(QStringLiteral("The viewer's settings cannot be written: ") + error);
        return {};
    }
    return copy;
}

// Starts the transfer and leaves its outcome to the status receiver. The one flag picks both the
// progress wheel and the session ID, which have to stay paired because the ID is what tells the
// receiver which of the two uploads ended.
void publishByFtp(Window1& w, int c, const QString& file, const QString& folder, bool shipped)
{
    ShowPageControl(w, shipped ? QStringLiteral("PW_Setup1") : QStringLiteral("PW_Setup"), true);
    auto session = NewConfigurationSession(w, c);
    session->SetLocalFolderItem(file);
    session->SetServerDirectoryPathName(folder);
    session->ID = shipped ? QStringLiteral("Setup1") : QStringLiteral("Setup");
    // Everything the session needs, reporting included, is set before StartPutFile() sets it
    // going.
    session->SetStatusReporting(true);
    session->StartPutFile();
}

// Finishes within the call and writes its own result on the message line, unlike the FTP way.
void publishLocally(Window1& w, const QString& file, const QString& folder)
{
    // The folder has to exist already; none is created here, and the message names the path that
    // was tried.
    const platform::FolderItem target = folderitemfrompath(folder);
    if (target.isNull() || !target.Directory()) {
        setupMessage(w)->setText(kSetupFailed + QStringLiteral("\nNo folder at ") + folder);
        return;
    }
    const UploadCopyResult published = PublishIntoFolder(file, target.path());
    setupMessage(w)->setText(published.ok ? kSetupCopied : kSetupFailed + u'\n' + published.error);
}

// The common path of both buttons: choose the configuration, find the shipped file, prepare what
// to send, then publish by the configuration's protocol. Each helper that fails has already put
// its reason on the message line, so this method just returns.
void publishViewerSettings(Window1& w, bool shipped)
{
    // Cleared first, so that a message from an earlier click is not taken for the result of this
    // one.
    setupMessage(w)->clear();
    const int c = w.control<QComboBox>(QStringLiteral("PuPM_setup"))->currentIndex();
    // The index is -1 when nothing is selected. The same index reads w.protocole below, so that
    // list must have an entry for every entry of w.path.
    if (c < 0 || c >= w.path.size()) {
        setupMessage(w)->setText(QStringLiteral("Choose a configuration first"));
        return;
    }
    const platform::FolderItem source = shippedSettingsFile(w);
    if (source.isNull())
        return;
    const QString file = shipped ? source.path() : writeWorkingCopy(w, source);
    if (file.isEmpty())
        return;
    // The settings file belongs beside the "calendars" folder, not in it: for "/www/calendars/" it
    // goes to "/www/".
    const QString folder = ViewerFolderOf(ConfigurationFolder(w, c));
    // Protocol 0 is FTP; every other value is taken as Local mode.
    if (w.protocole.at(c) == 0)
        publishByFtp(w, c, file, folder, shipped);
    else
        publishLocally(w, file, folder);
}

} // namespace

// Sends the choices as the tab shows them, through a working copy, so the shipped file itself is
// never changed.
void Window1::UploadConfig_Action()
{
    publishViewerSettings(*this, false);
}

// Sends the shipped file directly, with no working copy. The tab's popups and address list are not
// reset by this.
void Window1::UploadConfig1_Action()
{
    publishViewerSettings(*this, true);
}

} // namespace orrimo
