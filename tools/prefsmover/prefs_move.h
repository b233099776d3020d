#pragma once
// Moving the preferences file "Orrimo 2.plist" onto the Desktop: a copy (mode 0600) that never replaces a file
// already there, then the deletion of the original, only once the copy is complete on disk.
#include "platform/files/folder_item.h"

#include <QString>

namespace prefsmover {

enum class MoveOutcome {
    Moved,         // the Desktop holds the copy and the original is gone
    NothingToMove, // there is no preferences file
    NotMoved,      // the copy failed, or the name holds no regular file (a FIFO, a device, a folder), or the
                   // preferences lock could not be taken: the original is untouched
    NotDeleted,    // the copy is on the Desktop but the original could not be deleted
};

struct MoveResult
{
    MoveOutcome outcome = MoveOutcome::NothingToMove;
    QString reason; // one short line for the window when the outcome is NotMoved or NotDeleted
};

// Moves `preferencesFile` into `desktop` under its own name, holding the preferences lock while it reads and
// deletes the file, so that no save by another program falls between the copy and the deletion.
MoveResult MovePreferences(const platform::FolderItem& preferencesFile, const platform::FolderItem& desktop);

} // namespace prefsmover
