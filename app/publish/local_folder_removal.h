#pragma once
// Deleting a local folder for "Delete folder" in Local mode, on the file system alone (no widgets).
//
// The folder is the one its path names once "." and ".." are resolved by their text; no component of that path
// may be a symbolic link, so the folder deleted is the one the path shows, never one a link leads to. "/", the
// home folder and every folder that holds it are refused. The walk goes from "/" folder by folder, each opened
// relative to its parent without following links, and the deletion works relative to the folder above, so a
// link put in the way meanwhile is never followed either.
#include <QString>

namespace orrimo {

struct LocalFolderDeletion
{
    enum class Outcome
    {
        Removed,        // the folder is gone
        PathNotCorrect, // not an absolute path, or no folder there
        Refused,        // "/", the home folder or a folder that holds it, or a link in the path
        NotEmpty,       // it holds items and the whole tree was not asked for
        Failed,         // the deletion stopped at an error; `reason` says where and why
    };
    Outcome outcome = Outcome::PathNotCorrect;
    QString reason;
};

// Deletes the folder `path`: an empty folder, or with `wholeTree` the folder and everything in it. Links inside are
// removed themselves, never followed; the walk never enters another file system (nor any other mount) and stops at
// the first error.
LocalFolderDeletion DeleteLocalFolder(const QString& path, bool wholeTree);

// Deletes the folder `path` and everything in it, on the same terms as DeleteLocalFolder. Empty when the folder
// is gone, else why not (a refused path included).
QString RemoveFolderTree(const QString& path);

} // namespace orrimo
