#include "app/publish/remove_list.h"

#include "app/publish/listing_numbers.h"
#include "app/publish/message_join.h"
#include "app/publish/page_controls.h"
#include "app/publish/server_browser.h"
#include "app/publish/session_setup.h"
#include "app/startup/paths.h"
#include "app/window/window1.h"
#include "ftp/ftp_session.h"
#include "platform/gui/style_grid.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>

namespace orrimo {

namespace {

// The configuration whose folder the list shows (-1 while it shows none): a deletion acts only on the names of
// the listing shown, and only for the configuration the selector names.
int g_shownConfig = -1;

// The text of a failed deletion: it stays on the message line through the listing that follows the deletion.
QString g_deletionFailure;

gui::StyleGrid* removeList(Window1& w)
{
    return w.control<gui::StyleGrid>(QStringLiteral("ListBox_remove"));
}

QComboBox* selector(Window1& w)
{
    return w.control<QComboBox>(QStringLiteral("PupM_remove"));
}

void showWheel(Window1& w, bool shown)
{
    ShowPageControl(w, QStringLiteral("PW_Remove"), shown);
}

// The selector's row; when none is selected, its first row is selected (without raising its change event).
int selectedConfig(Window1& w)
{
    QComboBox* box = selector(w);
    if (box->currentIndex() < 0 && box->count() > 0) {
        const QSignalBlocker quiet(box);
        box->setCurrentIndex(0);
    }
    return qMax(0, box->currentIndex());
}

bool knownConfig(const Window1& w, int c)
{
    return c >= 0 && c < w.protocole.size() && c < w.path.size() && c < w.server.size() && c < w.login.size() &&
           c < w.password.size() && c < w.Timeout.size() && c < w.passive.size() && c < w.encoding.size();
}

// The message line after a listing: a deletion failure still to be shown, then what the listing has to say; empty
// when neither has anything.
void showListingMessage(Window1& w, const QString& listingText)
{
    w.control<QLabel>(QStringLiteral("Message_remove"))->setText(JoinMessages(g_deletionFailure, listingText));
    g_deletionFailure.clear();
}

void finishList(Window1& w, int config)
{
    auto* grid = removeList(w);
    if (grid->Rows() == 0)
        grid->AddRow({kNoCalendarHere});
    g_shownConfig = config;
    showWheel(w, false);
}

void listLocalFolder(Window1& w, int c)
{
    StartListing(ListingTarget::RemoveList); // an FTP listing still running is stale from now on
    auto* grid = removeList(w);
    grid->DeleteAllRows();
    const platform::FolderItem folder = folderitemfrompath(w.path.at(c));
    if (!folder.isNull() && folder.Directory()) {
        const QStringList names =
            QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
        const QLocale locale = QLocale::system();
        for (const QString& name : names) {
            const QFileInfo info(folder.Child(name).path());
            if (!IsCalendarName(name) || !info.exists() || info.isDir())
                continue;
            const QDateTime modified = info.lastModified();
            grid->AddRow({name, QString::number(info.size()), locale.toString(modified.date(), QLocale::ShortFormat),
                          locale.toString(modified.time(), QLocale::ShortFormat)});
        }
    }
    showListingMessage(w, QString());
    finishList(w, c);
}

// The calendar names of the selected rows (never the "No calendar here" row, never an unsafe name).
QStringList selectedCalendars(Window1& w)
{
    QStringList names;
    auto* grid = removeList(w);
    for (int row = 1; row <= grid->Rows(); ++row) {
        const QString name = grid->CellText(1, row);
        if (grid->RowSelected(row) && IsCalendarName(name) && platform::IsSafeComponent(name))
            names.append(name);
    }
    return names;
}

} // namespace

void FillRemoveList(Window1& w, const ListedEntries& listing, int config)
{
    auto* grid = removeList(w);
    grid->DeleteAllRows();
    for (const ListedEntry& e : listing.entries)
        if (e.isFile && IsCalendarName(e.name))
            grid->AddRow({e.name, QString::number(e.size), e.date, e.time});
    showListingMessage(w, RefusedNamesText(listing.refused));
    finishList(w, config);
}

void ShowRemoveListingError(Window1& w, const QString& error)
{
    showListingMessage(w, error);
}

void RelistAfterDeletion(Window1& w, const QString& failure)
{
    if (!failure.isEmpty()) {
        g_deletionFailure = failure;
        w.control<QLabel>(QStringLiteral("Message_remove"))->setText(failure);
    }
    removeList(w)->DeleteAllRows();
    g_shownConfig = -1;
    w.control<QPushButton>(QStringLiteral("Deleteicsfile"))->setEnabled(false);
    w.list_TabPanel_Remove(selectedConfig(w));
}

void Window1::list_TabPanel_Remove(int c)
{
    if (selector(*this)->currentIndex() < 0)
        c = selectedConfig(*this);
    g_shownConfig = -1;
    if (!knownConfig(*this, c)) {
        removeList(*this)->DeleteAllRows();
        showListingMessage(*this, QString());
        finishList(*this, -1);
        return;
    }
    if (protocole.at(c) != 0) {
        listLocalFolder(*this, c);
        return;
    }
    auto session = NewConfigurationSession(*this, c);
    session->SetServerDirectoryPathName(ConfigurationFolder(*this, c));
    session->UseNameList = false;
    session->ShowInvisible = false;
    session->ID = QStringLiteral("Remove_Browse_server");
    SetListingNumber(*session, StartListing(ListingTarget::RemoveList), c);
    session->StartGetDirList();
}

void Window1::PupM_remove_Change()
{
    if (initialisation)
        return;
    showWheel(*this, true);
    removeList(*this)->DeleteAllRows();
    list_TabPanel_Remove(selector(*this)->currentIndex());
}

void Window1::ListBox_remove_SelectionChanged()
{
    control<QPushButton>(QStringLiteral("Deleteicsfile"))->setEnabled(!selectedCalendars(*this).isEmpty());
}

void Window1::Deleteicsfile_Action()
{
    if (removeList(*this)->Rows() == 0)
        return;
    const int c = selectedConfig(*this);
    if (!knownConfig(*this, c))
        return;
    if (c != g_shownConfig) {
        // The rows shown belong to another configuration's folder (or to none): they are not deleted there.
        list_TabPanel_Remove(c);
        return;
    }
    const QStringList names = selectedCalendars(*this);
    if (protocole.at(c) == 0) {
        // The names are in the folder as both programs read it back, ending in "/". A configuration whose folder
        // does not end so gets that folder: a "/" put after blanks typed at its end would name another folder.
        const QString stored = ConfigurationFolder(*this, c);
        const QString folder = ListedServerPath(stored);
        if (stored != folder)
            path[c] = folder;
        if (names.isEmpty())
            return;
        auto session = NewConfigurationSession(*this, c);
        for (const QString& name : names)
            session->AddFileName(folder + name);
        session->ID = QStringLiteral("Del_file");
        showWheel(*this, true);
        control<QPushButton>(QStringLiteral("Deleteicsfile"))->setEnabled(false);
        session->StartDeleteFile();
        return;
    }
    // Local mode: only files directly inside the folder; a link is removed itself, never what it points to.
    const platform::FolderItem folder = folderitemfrompath(path.at(c));
    if (!folder.isNull()) {
        for (const QString& name : names) {
            const QFileInfo info(folder.Child(name).path());
            if (info.isSymLink() || (info.exists() && info.isFile()))
                QFile::remove(info.filePath());
        }
    }
    list_TabPanel_Remove(c);
}

} // namespace orrimo
