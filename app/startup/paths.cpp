/*
 * Refuses an unsafe name before building the child and a symbolic link after, giving null for
 * both.
 */
#include "app/startup/paths.h"

namespace orrimo {

platform::FolderItem TrueChild(const platform::FolderItem& folder, const QString& name)
{
    if (folder.isNull() || !platform::IsSafeComponent(name))
        return {};
    platform::FolderItem child = folder.Child(name);
    if (child.IsSymlink())
        return {};
    return child;
}

} // namespace orrimo
