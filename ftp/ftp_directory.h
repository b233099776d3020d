#pragma once
// Folder records of a server tree walk, and one parsed line of a server listing.
#include <QHash>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// One server folder of a tree walk: its full path, the names of its files still to handle, the full paths of
// its subfolders and a cursor that hands them out from the last listed to the first.
class FTPDirectoryClass
{
public:
    FTPDirectoryClass() = default;
    FTPDirectoryClass(const QString& name, const QString& parentName);

    // The listed file names, filled through AddFile only. A walk takes them from the last to the first; the copies of
    // a name listed more than once that DeleteFile has taken may stay below the end until the walk reaches them.
    QStringList Files;
    QString Name;
    QStringList SubDirectories;
    int CurrentSubDirectory = -1;
    QString ParentDirectory;
    // Names the folder's listing held that cannot be used as one path component ("../x", "a/b", control
    // characters); a walk that finds any ends with an error instead of acting on them.
    QStringList UnsafeNames;

    void AddFile(const QString& fileName);
    // Removes the first entry equal to the name (file names compare case-sensitively). Taking the name
    // GetNextFileName gives costs constant time, so a walk over a folder stays linear in its files.
    void DeleteFile(const QString& fileName);
    QString GetNextFileName() const { return Files.isEmpty() ? QString() : Files.last(); }
    int GetFileCount() const { return static_cast<int>(Files.size()) - m_takenBelow - 1; }
    void AddSubDirectory(const QString& fullPath);
    int GetSubDirectoryCount() const { return static_cast<int>(SubDirectories.size()) - 1; }
    QString GetNextSubDirectoryName();
    void DeleteSubDirectory(const QString& fullPath);
    QString GetCurrentSubDirectoryName() const;
    QString GetName() const { return Name; }
    QString GetParentDirectoryName() const { return ParentDirectory; }

private:
    void dropTakenAtEnd();
    void compactFiles();

    QHash<QString, int> m_listed; // the copies of each name still to handle
    QHash<QString, int> m_taken;  // the copies of each name removed while still held in Files
    int m_takenBelow = 0;         // their sum
};

// One listing line, parsed for the server browser.
struct FTPParsedDirListLineClass
{
    QString Name; // a link's own name, without " -> " and its target
    bool IsDir = false;
    bool IsFile = false; // also set for a link, which is shown and deleted as a file
    bool IsLink = false;
    qint64 Size = 0;
    QString ModTime;
    QString ModDate;
    QString Permissions;
};
