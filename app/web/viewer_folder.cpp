/*
 * Finds the viewer folder afresh at each call and keeps no state, so a folder moved meanwhile is
 * noticed.
 */
#include "app/web/viewer_folder.h"

#include "app/startup/globals.h"
#include "platform/files/bundle.h"
#include "platform/files/user_folders.h"

namespace orrimo {

platform::FolderItem FindViewerFolder()
{
    const platform::FolderItem bundle = platform::ApplicationFolder().Child(QStringLiteral("Orrimo.app"));
    if (!bundle.isNull() && bundle.Directory()) {
        const platform::FolderItem shipped = bundle.Child(Globals::namePHPiCalendar);
        if (shipped.Directory())
            return shipped;
    }
    const platform::FolderItem desktop = platform::SpecialFolder::Desktop();
    // Returned without a check that it exists: callers test Directory() before they read from it.
    return desktop.isNull() ? desktop : desktop.Child(Globals::namePHPiCalendar);
}

} // namespace orrimo
