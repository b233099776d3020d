/*
 * Browses folders for the configuration being edited, on the FTP server or on the local disk, in
 * one grid. Every navigation step updates the path field and then goes through browseserverpush,
 * which picks the mode. A local listing fills the grid at once, while an FTP listing only starts a
 * session there and FillServerBrowser turns its entries into rows. Column 3 holds the kind of a
 * row, "D", "C" or "F", and is empty for a message row; the handlers decide by it what a click may
 * do. `Local_Folder` and `pathencours` remember the place shown, from which the next step up or
 * down is worked out.
 */
#include "app/publish/server_browser.h"

#include "app/publish/listing_numbers.h"
#include "app/publish/page_controls.h"
#include "app/publish/session_setup.h"
#include "app/startup/globals.h"
#include "app/startup/paths.h"
#include "app/window/window1.h"
#include "ftp/ftp_session.h"
#include "platform/files/user_folders.h"
#include "platform/gui/style_grid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace orrimo {

namespace {

gui::StyleGrid* browser(Window1& w)
{
    return w.control<gui::StyleGrid>(QStringLiteral("ListBox_server"));
}

QLineEdit* pathField(Window1& w)
{
    return w.control<QLineEdit>(QStringLiteral("iPHPPath"));
}

bool foldersOnly(Window1& w)
{
    return w.control<QCheckBox>(QStringLiteral("CB_ShowFolder"))->isChecked();
}

// A picture that is not loaded leaves column 1 blank; the name and kind are still set, so the row
// works as usual.
void appendRow(gui::StyleGrid* grid, const std::shared_ptr<const GridPicture>& picture, const QString& name,
               const QString& kind)
{
    const int row = grid->AddRow({QString(), name, kind});
    if (picture)
        grid->setCellPicture(1, row, picture->Pic, picture->Left, picture->Top);
}

void appendEntry(gui::StyleGrid* grid, const QString& name, bool isDir)
{
    if (isDir)
        appendRow(grid, Globals::folderpict, name, QStringLiteral("D"));
    else if (IsCalendarName(name))
        appendRow(grid, Globals::icalpict, name, QStringLiteral("C"));
    else
        appendRow(grid, Globals::filepict, name, QStringLiteral("F"));
}

// Call it once the entries are in, as any existing row suppresses the message. The row's empty
// kind keeps it from being opened or deleted as a folder.
void appendMessageRowWhenEmpty(Window1& w, const QString& noFolder)
{
    auto* grid = browser(w);
    if (grid->Rows() > 0)
        return;
    grid->AddRow(
        {QString(), noFolder.isEmpty() ? (foldersOnly(w) ? kNoFolderHere : kNothingHere) : noFolder, QString()});
}

// The common end of both modes: it scrolls to the top, enables the grid that listFtpFolder
// disabled and hides the wheel that browseserverpush showed.
void finishListing(Window1& w, bool callAllowInstall)
{
    if (callAllowInstall)
        w.allowInstall();
    auto* grid = browser(w);
    grid->setVScrollValue(0);
    grid->setEnabled(true);
    ShowPageControl(w, QStringLiteral("PW_PHP"), false);
}

void listFtpFolder(Window1& w)
{
    w.pathencours = ListedServerPath(ConfigsTabFolder(w));
    auto session = NewConfigsTabSession(w);
    session->SetServerDirectoryPathName(w.pathencours);
    session->UseNameList = false;
    session->ShowInvisible = false;
    // Disabled until finishListing, so the old rows cannot be clicked while `pathencours` already
    // names the new folder.
    browser(w)->setEnabled(false);
    session->ID = QStringLiteral("Browse_server");
    // The number is set before the session starts, so that a result can be told from that of an
    // earlier listing that has become stale.
    SetListingNumber(*session, StartListing(ListingTarget::ServerBrowser), -1);
    session->StartGetDirList();
}

// Local mode: the folder's entries without following links (a link is listed as a file, so a double click
// never leads out of the folder through one); names beginning with "." are not shown.
void listLocalFolder(Window1& w)
{
    StartListing(ListingTarget::ServerBrowser); // an FTP listing still running is stale from now on
    auto* grid = browser(w);
    grid->DeleteAllRows();
    platform::FolderItem folder = folderitemfrompath(pathField(w)->text());
    if (folder.isNull()) {
        // The configured text stays in the path field; the browser shows the Documents folder instead.
        folder = platform::SpecialFolder::Documents();
        w.pathencours = folder.AbsolutePath();
    }
    // Set to the folder really shown, Documents included, so that going back or opening a row
    // starts from what the user sees and not from the text in the path field.
    w.Local_Folder = folder.AbsolutePath();
    const QStringList names =
        QDir(folder.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    const bool onlyFolders = foldersOnly(w);
    // Pass 0 adds the folders and pass 1 everything else, so folders come first without sorting;
    // with folders only, the second pass is left out.
    for (int pass = 0; pass < (onlyFolders ? 1 : 2); ++pass) {
        for (const QString& name : names) {
            if (name.startsWith(u'.'))
                continue;
            const QFileInfo info(folder.Child(name).path());
            // isDir() follows links, so a link to a folder would answer true; the isSymLink() test
            // moves it to pass 1, among the files.
            const bool isDir = info.isDir() && !info.isSymLink();
            if (isDir == (pass == 0))
                appendEntry(grid, name, isDir);
        }
    }
    finishListing(w, true);
    appendMessageRowWhenEmpty(w, QString());
}

bool ftpMode(Window1& w)
{
    return w.control<QComboBox>(QStringLiteral("Pup_Protocole"))->currentIndex() == 0;
}

} // namespace

// An empty path becomes "/", and a path already ending in "/" is unchanged, so applying it twice
// does no harm.
QString ListedServerPath(const QString& path)
{
    return path.endsWith(u'/') ? path : path + u'/';
}

// "/www/cal/" loses its last slash and is cut after the one before, giving "/www/". "/" gives an
// empty text, and a name without any other slash, such as "cal/", gives "cal".
QString ParentServerPath(const QString& path)
{
    QString p = path;
    if (p.endsWith(u'/'))
        p.chop(1);
    const int slash = p.lastIndexOf(u'/');
    return slash < 0 ? p : p.left(slash + 1);
}

// Folders are added before files, as in the local listing, and each group keeps the order of the
// listing.
void FillServerBrowser(Window1& w, const ListedEntries& listing)
{
    auto* grid = browser(w);
    grid->DeleteAllRows();
    for (const ListedEntry& e : listing.entries)
        if (e.isDir)
            appendEntry(grid, e.name, true);
    if (!foldersOnly(w))
        for (const ListedEntry& e : listing.entries)
            if (!e.isDir)
                appendEntry(grid, e.name, false);
    appendMessageRowWhenEmpty(w, QString());
    // Written after the rows are in; browseserverpush clears this label at the start of each
    // listing, so the count does not outlive the listing it belongs to.
    if (listing.refused > 0)
        w.control<QLabel>(QStringLiteral("StaticText1"), 6)->setText(RefusedNamesText(listing.refused));
    finishListing(w, true);
}

void Window1::browseserverpush()
{
    control<QLabel>(QStringLiteral("StaticText1"), 6)->clear();
    // Shown before the mode is chosen, because a local listing finishes inside the call and hides
    // the wheel again.
    ShowPageControl(*this, QStringLiteral("PW_PHP"), true);
    if (ftpMode(*this))
        listFtpFolder(*this);
    else
        listLocalFolder(*this);
}

void Window1::Browse_server_Action()
{
    browseserverpush();
}

void Window1::CB_ShowFolder_Action()
{
    browseserverpush();
}

void Window1::Back_folder_Action()
{
    if (ftpMode(*this)) {
        // The parent is taken from the folder last listed, not from the field, so text typed there
        // since then is dropped.
        pathField(*this)->setText(ParentServerPath(pathencours));
        browseserverpush();
        return;
    }
    if (Local_Folder.isEmpty())
        return;
    const platform::FolderItem listed(Local_Folder);
    const platform::FolderItem parent = listed.Parent();
    // At the top of the file system there is no parent, or it is the folder itself, and the
    // listing stays as it is.
    if (parent.isNull() || parent == listed)
        return;
    Local_Folder = parent.AbsolutePath();
    pathField(*this)->setText(Local_Folder);
    pathencours = Local_Folder;
    browseserverpush();
}

void Window1::ListBox_server_CellDblClick(int, int row, int, int)
{
    auto* grid = browser(*this);
    // Files, calendars, links and message rows all have another kind than "D", so only real
    // folders open.
    if (row < 1 || row > grid->Rows() || grid->CellText(3, row) != QLatin1String("D"))
        return;
    const QString name = grid->CellText(2, row);
    // The name is about to be joined to a path, so one that is not accepted as a single component
    // changes nothing.
    if (!platform::IsSafeComponent(name))
        return;
    if (ftpMode(*this)) {
        ShowPageControl(*this, QStringLiteral("PW_PHP"), true);
        // The slash is ensured before the name is added: "/www" and "cal" give "/www/cal/", not
        // "/wwwcal/".
        pathencours = ListedServerPath(pathencours);
        pathField(*this)->setText(pathencours + name + u'/');
    } else {
        if (Local_Folder.isEmpty())
            return;
        Local_Folder = platform::FolderItem(Local_Folder).Child(name).AbsolutePath();
        pathField(*this)->setText(Local_Folder);
    }
    // Both branches have written the new folder to the field, so it is read back once here for
    // both modes.
    pathencours = pathField(*this)->text();
    browseserverpush();
}

void Window1::ListBox_server_SelectionChanged()
{
    auto* grid = browser(*this);
    const int row = grid->FirstSelectedRow();
    const QString name = row > 0 ? grid->CellText(2, row) : QString();
    const QString kind = row > 0 ? grid->CellText(3, row) : QString();
    // Selecting a message row is itself a command: a wrong path leads to Documents, an empty
    // folder leads back up. The kind is tested too, so a real entry that happens to bear the same
    // text is not taken for a message.
    if (kind.isEmpty() && name == kPathNotCorrect) {
        Local_Folder = platform::SpecialFolder::Documents().AbsolutePath();
        pathField(*this)->setText(Local_Folder);
        pathencours = Local_Folder;
        browseserverpush();
    } else if (kind.isEmpty() && (name == kNoFolderHere || name == kNothingHere)) {
        Back_folder_Action();
    } else {
        // With nothing selected the kind is empty, so the button is disabled then as well as for
        // files.
        control<QPushButton>(QStringLiteral("Delete_Folder"))->setEnabled(kind == QLatin1String("D"));
    }
}

void Window1::ListBox_server_ControlCreated() {}

} // namespace orrimo
