#pragma once
// A file or folder named by its absolute POSIX path, with the operations the programs use on it.
#include "platform/files/text_streams.h"

#include <QString>
#include <memory>

namespace platform {

// True when `name` can stand as one path component taken from outside: not empty, not "." or "..",
// no "/" and no NUL or other control character.
bool IsSafeComponent(const QString& name);

class FolderItem
{
public:
    FolderItem() = default;
    // An absolute path; a trailing "/" is dropped (but for the root folder).
    explicit FolderItem(const QString& absolutePath);

    bool isNull() const { return m_path.isEmpty(); }
    bool Exists() const;
    bool Directory() const;
    bool IsSymlink() const;
    QString Name() const;
    FolderItem Parent() const;
    FolderItem Child(const QString& name) const;
    // The path; a folder's ends with "/".
    QString AbsolutePath() const;
    // The path without the folder's trailing "/".
    const QString& path() const { return m_path; }
    qint64 Length() const;
    // Modification time in whole seconds since the epoch; 0 for an item that does not exist.
    qint64 ModificationTime() const;

    // The file's text, read as it is handed out; null when the file cannot be opened (`error` then says why).
    std::unique_ptr<TextInputStream> OpenAsTextFile(QString* error = nullptr) const;
    // A new text file that replaces this one when the stream is closed; null when it cannot be created.
    std::unique_ptr<TextOutputStream> CreateTextFile(QString* error = nullptr, int mode = 0600) const;
    bool Delete() const;
    // Copies this file over `target` through a temporary file beside it (mode 0600); only a regular file is read,
    // opened without waiting on it.
    bool CopyFileTo(const FolderItem& target, QString* error = nullptr) const;

    bool operator==(const FolderItem& other) const { return m_path == other.m_path; }

private:
    QString m_path;
};

} // namespace platform
