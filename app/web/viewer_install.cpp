/*
 * Decides what the install button says and copies the viewer tree for a local install. The copy
 * calls itself for each subfolder and passes the first error straight up, so whatever was copied
 * before it stays in place.
 */
#include "app/web/viewer_install.h"

#include "app/web/viewer_paths.h"
#include "common/local_publish.h"

#include <QDir>
#include <QFileInfo>

namespace orrimo {

InstallButtonState InstallButtonFor(const QString& path, const QStringList& listedNames, const QString& version)
{
    // Either sign is enough: "/www/calendars/" counts as installed whatever is listed, and so does
    // "/www/" when the listing holds "calendars".
    const bool installed =
        LastPathComponent(path) == kViewerCalendarsFolder || listedNames.contains(kViewerCalendarsFolder);
    InstallButtonState state;
    state.enabled = !path.isEmpty();
    state.caption = (state.enabled && installed ? QStringLiteral("Upgrade to iPHP calendar ")
                                                : QStringLiteral("Install iPHP calendar ")) +
                    version;
    return state;
}

bool CopyViewerTree(const QString& sourceFolder, const QString& targetFolder, QString* error)
{
    const QFileInfo target(targetFolder);
    // isDir() follows links, so a link to a folder has to be refused by its own test.
    if (target.isSymLink() || !target.isDir()) {
        *error = QStringLiteral("Not a folder: ") + targetFolder;
        return false;
    }
    const QFileInfoList entries =
        QDir(sourceFolder)
            .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.fileName().startsWith(u'.') || entry.isSymLink())
            continue;
        const QString into = QDir(targetFolder).filePath(entry.fileName());
        if (entry.isDir()) {
            const QFileInfo there(into);
            // exists() is false for a link whose target is gone; no mkdir is tried there, and the
            // recursive call then refuses the link.
            if (!QFileInfo::exists(into) && !there.isSymLink() && !QDir().mkdir(into)) {
                *error = QStringLiteral("Cannot create the folder ") + into;
                return false;
            }
            if (!CopyViewerTree(entry.filePath(), into, error))
                return false;
        } else if (entry.isFile()) {
            const UploadCopyResult copied = PublishIntoFolder(entry.filePath(), targetFolder);
            if (!copied.ok) {
                *error = copied.error;
                return false;
            }
        }
    }
    return true;
}

} // namespace orrimo
