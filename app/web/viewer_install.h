#pragma once
// Installing the viewer folder where a configuration publishes: the caption of the Configs tab's install button,
// and the Local-mode copy of the folder.
#include <QString>
#include <QStringList>

namespace orrimo {

class Window1;

struct InstallButtonState
{
    bool enabled = false;
    QString caption;
};

// "Upgrade to iPHP calendar <version>" when the path names a "calendars" folder or the listed names hold one,
// else "Install iPHP calendar <version>"; enabled for any path but the empty one.
InstallButtonState InstallButtonFor(const QString& path, const QStringList& listedNames, const QString& version);

// Copies the entries of `sourceFolder` whose names do not begin with "." into `targetFolder`, folder by folder:
// folders are created or merged, files replaced as published files (readable by the web server, written beside
// their target and renamed over it). Links in the source are left out; a link or a file where a folder goes is
// an error. Stops at the first error, which `error` names.
bool CopyViewerTree(const QString& sourceFolder, const QString& targetFolder, QString* error);

// The end of a successful FTP install: the path field moves to the installed viewer's "calendars" folder and the
// server browser lists it.
void ViewerInstalled(Window1& w);

// The end of a failed FTP install: the progress bar and the size sent go, and the Configs tab's message line
// shows `message`.
void ViewerInstallFailed(Window1& w, const QString& message);

} // namespace orrimo
