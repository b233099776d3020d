/*
 * Starts, names and finishes the creation and deletion of folders for the server browser, over FTP
 * or on the local disk. PB_NewFolder_Action opens the name entry, EF_NewFolder_KeyDown takes the
 * name typed there, and Delete_Folder_Action reads the Alt key once before choosing its branch.
 * The FTP branches only start a session whose ID tells the receiver what to chain next, so they
 * return before the server has answered. The local branches do their work at once and list the
 * folder again. Both sides share `pathencours`, the listed folder, and the path field.
 */
#include "app/publish/server_folders.h"

#include "app/publish/local_folder_removal.h"
#include "app/publish/page_controls.h"
#include "app/publish/server_browser.h"
#include "app/publish/session_setup.h"
#include "app/startup/paths.h"
#include "app/window/window1.h"
#include "common/text_clean.h"
#include "ftp/ftp_session.h"
#include "platform/files/user_folders.h"
#include "platform/gui/style_grid.h"

#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace orrimo {

namespace {

const QString kCannotDelete = QStringLiteral("This folder cannot be deleted");
const QString kBadFolderName = QStringLiteral("This folder name cannot be used");

QLabel* messageLine(Window1& w)
{
    return w.control<QLabel>(QStringLiteral("StaticText1"), 6);
}

QLineEdit* field(Window1& w, const char* name)
{
    return w.control<QLineEdit>(QString::fromLatin1(name));
}

// Row 0 of the protocol selector is FTP; any other index, -1 for no selection included, takes the
// Local branch.
bool ftpMode(Window1& w)
{
    return w.control<QComboBox>(QStringLiteral("Pup_Protocole"))->currentIndex() == 0;
}

void closeNameEntry(Window1& w)
{
    QLineEdit* name = field(w, "EF_NewFolder");
    ShowPageControl(w, QStringLiteral("EF_NewFolder"), false);
    ShowPageControl(w, QStringLiteral("ST_NewFolder"), false);
    name->clear();
}

// With "/www" listed and "cal" typed, `pathencours` becomes "/www/", the session is given
// "/www/cal" and the path field shows "/www/cal/". An empty name, server, login or password starts
// no session and leaves the path as it was.
void createFtpFolder(Window1& w, const QString& name)
{
    if (field(w, "iPHPpassword")->text().isEmpty() || field(w, "iPHPLogin")->text().isEmpty() ||
        field(w, "iPHPServer")->text().isEmpty() || name.isEmpty())
        return;
    // The folder listed, as both programs read back a path (blanks typed around it are not part of it).
    w.pathencours = ListedServerPath(RemoveSC(w.pathencours));
    auto session = NewConfigsTabSession(w);
    session->SetServerDirectoryPathName(w.pathencours + name);
    // The ID is set before Logon, since the receiver tells by it what the session is for.
    session->ID = QStringLiteral("Logon_Add_folder");
    field(w, "iPHPPath")->setText(w.pathencours + name + u'/');
    session->Logon();
}

void createLocalFolder(Window1& w, const QString& name)
{
    // Without a local folder nothing is made, but the name entry still closes and the browser is
    // still refreshed. An empty name skips only the mkdir.
    if (!w.Local_Folder.isEmpty()) {
        if (!name.isEmpty())
            QDir().mkdir(platform::FolderItem(w.Local_Folder).Child(name).path());
        // The field and `pathencours` both go back to the parent folder before the refresh, so
        // that the listing shows the new folder among its rows.
        field(w, "iPHPPath")->setText(w.Local_Folder);
        w.pathencours = w.Local_Folder;
    }
    closeNameEntry(w);
    w.browseserverpush();
}

void deleteFtpFolder(Window1& w, bool wholeTree)
{
    const QString typed = ConfigsTabFolder(w);
    // Deleting a whole tree works from an absolute path: "www/cal" becomes "/www/cal". An empty
    // field becomes "/", which the check below refuses.
    const QString target = wholeTree && !typed.startsWith(u'/') ? u'/' + typed : typed;
    if (!DeletableServerFolder(target)) {
        messageLine(w)->setText(kCannotDelete);
        return;
    }
    ShowPageControl(w, QStringLiteral("PW_PHP"), true);
    messageLine(w)->setText(QStringLiteral("Currently deleting the folder... please wait"));
    // The button is disabled only once the target is accepted, so a refused path leaves it usable
    // while an accepted one cannot be pushed twice during the deletion.
    w.control<QPushButton>(QStringLiteral("Delete_Folder"))->setEnabled(false);
    auto session = NewConfigsTabSession(w);
    session->SetServerDirectoryPathName(target);
    // A whole tree goes through StartDeleteDir, a single folder through an ordinary logon; the two
    // IDs keep their results apart.
    if (wholeTree) {
        session->ID = QStringLiteral("Del_folder");
        session->StartDeleteDir();
    } else {
        session->ID = QStringLiteral("Logon_Del_folder");
        session->Logon();
    }
}

// The folder the path field names goes (its content too with Alt); the browser then lists `pathencours` again and
// the message line says how it went.
void deleteLocalFolder(Window1& w, bool wholeTree)
{
    using Outcome = LocalFolderDeletion::Outcome;
    const LocalFolderDeletion deletion = DeleteLocalFolder(field(w, "iPHPPath")->text(), wholeTree);
    switch (deletion.outcome) {
    case Outcome::PathNotCorrect:
        messageLine(w)->setText(QStringLiteral("The path is not correct"));
        return;
    case Outcome::Refused:
        messageLine(w)->setText(kCannotDelete);
        return;
    case Outcome::NotEmpty:
        messageLine(w)->setText(
            QStringLiteral("Directory is not empty. Press alt when pushing on 'Delete folder' button to erase all the "
                           "folder and its content. Note it is not undoable."));
        return;
    case Outcome::Removed:
    case Outcome::Failed:
        break;
    }
    // Reached for Removed and Failed alike: the field leaves the deleted folder's path for the
    // listed one before the browser reads it again.
    field(w, "iPHPPath")->setText(w.pathencours);
    w.browseserverpush();
    // Written after the refresh, so that a message of the listing cannot replace the outcome.
    messageLine(w)->setText(deletion.outcome == Outcome::Removed
                                ? QStringLiteral("Directory has been removed")
                                : QStringLiteral("The folder could not be deleted: ") + deletion.reason);
}

} // namespace

std::function<bool()>& OptionKeyHeld()
{
    // One function object for the whole program, returned by reference, so a replacement stays
    // until it is replaced again. The default asks for the keys held at the moment of the call,
    // not those of the last event.
    static std::function<bool()> held = [] {
        return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
    };
    return held;
}

// One character other than "/" and blank is enough: "/a" passes, while "", "/" and "/ /" are
// refused.
bool DeletableServerFolder(const QString& path)
{
    for (QChar c : path)
        if (c != u'/' && c != u' ')
            return true;
    return false;
}

void Window1::PB_NewFolder_Action()
{
    messageLine(*this)->clear();
    QLineEdit* name = field(*this, "EF_NewFolder");
    ShowPageControl(*this, QStringLiteral("EF_NewFolder"), true);
    ShowPageControl(*this, QStringLiteral("ST_NewFolder"), true);
    // The suggestion ends with the browser's row count, such as "NewFolder4" for four rows. The
    // selection length of 30 exceeds the prefix and any int's digits, so typing replaces the whole
    // name.
    name->setText(QStringLiteral("NewFolder") +
                  QString::number(control<gui::StyleGrid>(QStringLiteral("ListBox_server"))->Rows()));
    name->setSelection(0, 30);
    name->setFocus();
}

bool Window1::EF_NewFolder_KeyDown(const QString& key)
{
    if (key != QString(QChar(13)) && key != QString(QChar(3)))
        return false;
    const QString name = field(*this, "EF_NewFolder")->text();
    // An empty name passes this check on purpose of the branches below, which create nothing for
    // it but still close the entry.
    if (!name.isEmpty() && !platform::IsSafeComponent(name)) {
        // A name with "/", "." or ".." or a control character would reach another folder or another command.
        closeNameEntry(*this);
        messageLine(*this)->setText(kBadFolderName);
        return false;
    }
    if (ftpMode(*this)) {
        createFtpFolder(*this, name);
        closeNameEntry(*this);
    } else {
        createLocalFolder(*this, name);
    }
    return false;
}

void Window1::Delete_Folder_Action()
{
    const bool wholeTree = OptionKeyHeld()();
    if (ftpMode(*this))
        deleteFtpFolder(*this, wholeTree);
    else
        deleteLocalFolder(*this, wholeTree);
}

} // namespace orrimo
