#pragma once
// Folder records of a server tree walk, and one parsed line of a server listing.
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

    QStringList Files;
    QString Name;
    QStringList SubDirectories;
    int CurrentSubDirectory = -1;
    QString ParentDirectory;
    // Names the folder's listing held that cannot be used as one path component ("../x", "a/b", control
    // characters); a walk that finds any ends with an error instead of acting on them.
    QStringList UnsafeNames;

    void AddFile(const QString& fileName) { Files.append(fileName); }
    // Removes the first entry equal to the name (file names compare case-sensitively).
    void DeleteFile(const QString& fileName);
    QString GetNextFileName() const { return Files.isEmpty() ? QString() : Files.last(); }
    int GetFileCount() const { return static_cast<int>(Files.size()) - 1; }
    void AddSubDirectory(const QString& fullPath);
    int GetSubDirectoryCount() const { return static_cast<int>(SubDirectories.size()) - 1; }
    QString GetNextSubDirectoryName();
    void DeleteSubDirectory(const QString& fullPath);
    QString GetCurrentSubDirectoryName() const;
    QString GetName() const { return Name; }
    QString GetParentDirectoryName() const { return ParentDirectory; }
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
