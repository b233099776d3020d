// The Configs tab's install button: its caption follows the path field and the server browser's rows, and it
// installs the viewer folder into the folder above the configuration's "calendars" folder, by an FTP tree upload
// (the session "Install", which the status receiver follows) or, in Local mode, by a copy made at once.
#include "app/publish/page_controls.h"
#include "app/publish/session_setup.h"
#include "app/startup/globals.h"
#include "app/web/viewer_folder.h"
#include "app/web/viewer_install.h"
#include "app/web/viewer_paths.h"
#include "app/window/window1.h"
#include "common/folder_from_path.h"
#include "ftp/ftp_session.h"
#include "platform/gui/style_grid.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace orrimo {

namespace {

const QString kUploadAgain = QStringLiteral("Update the setup and upload again the calendars");

QLabel* configsMessage(Window1& w)
{
    return w.control<QLabel>(QStringLiteral("StaticText1"), 6);
}

QLineEdit* pathField(Window1& w)
{
    return w.control<QLineEdit>(QStringLiteral("iPHPPath"));
}

// The viewer folder to install, or a null item with the reason on the message line.
platform::FolderItem viewerSource(Window1& w)
{
    const platform::FolderItem folder = FindViewerFolder();
    const QString notThere = Globals::namePHPiCalendar + QStringLiteral(" is not located at the correct path... "
                                                                        "Have you moved it from ");
    if (folder.isNull()) {
        configsMessage(w)->setText(QStringLiteral("2- ") + notThere +
                                   QStringLiteral("the application's bundle or the Desktop?"));
        return {};
    }
    if (!folder.Directory()) {
        configsMessage(w)->setText(QStringLiteral("1- ") + notThere + folder.path());
        return {};
    }
    return folder;
}

// The upload goes to the folder the path field names (the folder above it when that is the viewer's "calendars"
// folder), so that the path the install ends on lies inside the folder it installed.
void installByFtp(Window1& w, const platform::FolderItem& source)
{
    const QString path = ConfigsTabFolder(w);
    const QString target = ViewerFolderOf(path);
    w.pathencours = target;
    if (target != path)
        pathField(w)->setText(target);
    configsMessage(w)->clear();
    auto* bar = w.control<QProgressBar>(QStringLiteral("PBInstall"));
    bar->setValue(0);
    ShowPageControl(w, QStringLiteral("PBInstall"), true);
    bar->repaint();
    auto session = NewConfigsTabSession(w);
    session->SetLocalFolderItem(source.AbsolutePath());
    session->SetServerDirectoryPathName(w.pathencours);
    session->ID = QStringLiteral("Install");
    session->SetStatusReporting(true);
    session->StartPutDir();
    configsMessage(w)->setText(kUploadAgain);
}

// The Local-mode folder the path field names, when it resolves to a folder; null otherwise. A path that does
// not resolve has the Documents folder listed in its place, which is never a destination.
platform::FolderItem localDestination(Window1& w)
{
    const platform::FolderItem named = folderitemfrompath(pathField(w)->text());
    return named.isNull() || !named.Directory() ? platform::FolderItem() : named;
}

void installLocally(Window1& w, const platform::FolderItem& source)
{
    configsMessage(w)->clear();
    const platform::FolderItem named = localDestination(w);
    if (named.isNull()) {
        configsMessage(w)->setText(QStringLiteral("Destination folder does not exists. "));
        return;
    }
    const platform::FolderItem target(ViewerFolderOf(named.AbsolutePath()));
    QString error;
    if (!CopyViewerTree(source.path(), target.path(), &error)) {
        configsMessage(w)->setText(QStringLiteral("The viewer could not be installed: ") + error);
        return;
    }
    const platform::FolderItem calendars = target.Child(kViewerCalendarsFolder);
    if (!calendars.isNull()) {
        w.Local_Folder = calendars.AbsolutePath();
        pathField(w)->setText(w.Local_Folder);
        w.pathencours = w.Local_Folder;
        ShowPageControl(w, QStringLiteral("PBInstall"), false);
        w.browseserverpush();
    }
    configsMessage(w)->setText(kUploadAgain);
}

// The install's progress, the bar and the size sent beside the button, goes when the install ends either way.
void endInstallProgress(Window1& w)
{
    w.control<QLabel>(QStringLiteral("Cpt"))->clear();
    ShowPageControl(w, QStringLiteral("PBInstall"), false);
}

} // namespace

void Window1::allowInstall()
{
    QStringList listed;
    auto* grid = control<gui::StyleGrid>(QStringLiteral("ListBox_server"));
    for (int r = 1; r <= grid->Rows(); ++r)
        listed.append(grid->CellText(2, r));
    const InstallButtonState state = InstallButtonFor(pathField(*this)->text(), listed, Globals::version_PHPiCalendar);
    auto* button = control<QPushButton>(QStringLiteral("InstalliPHP"));
    button->setEnabled(state.enabled);
    button->setText(state.caption);
}

void Window1::InstalliPHP_Action()
{
    const platform::FolderItem source = viewerSource(*this);
    if (source.isNull())
        return;
    if (control<QComboBox>(QStringLiteral("Pup_Protocole"))->currentIndex() == 0)
        installByFtp(*this, source);
    else
        installLocally(*this, source);
}

void ViewerInstalled(Window1& w)
{
    endInstallProgress(w);
    QString path = ConfigsTabFolder(w);
    path += path.endsWith(u'/') ? QStringLiteral("calendars/") : QStringLiteral("/calendars/");
    pathField(w)->setText(path);
    w.pathencours = path;
    // Listing the new folder empties the message line; what to do next stays on it.
    w.browseserverpush();
    configsMessage(w)->setText(kUploadAgain);
}

void ViewerInstallFailed(Window1& w, const QString& message)
{
    endInstallProgress(w);
    configsMessage(w)->setText(message);
}

} // namespace orrimo
