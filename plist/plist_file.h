#pragma once
// One property-list file on disk and its tree. The header lines in front of the root dict are kept verbatim;
// saves are atomic (mode 0600). A binary property list is converted to an XML copy ("<name> temp") in the
// program's own temporary folder, and saves convert that copy back over the file read.
// Failures never throw: they set `error` and `errorMessage`, which every node of the tree also reports into.
// The file is opened without waiting on it; a FIFO, a device or a folder at its name, or a file larger than
// kMaxFileBytes, is not read (the error is set). A save writes through a symbolic link at the file's name and never
// replaces a read-only file (platform::AtomicSave::Kind::PreferencesFile); callers hold the preferences lock.
#include "platform/files/file_times.h"
#include "platform/files/folder_item.h"
#include "plist/plist_dict.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <functional>

class plist
{
public:
    // Saves to `file`; reads `templateFile` when `file` does not exist.
    plist(const platform::FolderItem& file, const platform::FolderItem& templateFile);
    explicit plist(const platform::FolderItem& file);
    virtual ~plist() = default;
    plist(const plist&) = delete;
    plist& operator=(const plist&) = delete;

    virtual void Load(const platform::FolderItem& file, const platform::FolderItem& templateFile);
    virtual void Save(bool cleanup);
    virtual void Save() { Save(false); }
    // Deletes the converted copy of a binary property list; nothing for an XML file.
    virtual void Cleanup();

    // Search over the whole tree (values containing the text, one entry per call).
    virtual bool Find(const QString& text);
    virtual bool FindNext(const QString& text);
    virtual void ClearSearch(plistDict* node);

    plistDictPtr root;
    bool error = false;
    QString errorMessage;
    // Set with `error` when the file could not be read for a reason outside its own bytes (permission, a read
    // error, the temporary folder of a binary file's conversion refused, not writable or full): the file may be
    // sound. A file read and found not to be a property list, or not a regular file, leaves it false.
    bool accessFailed = false;
    platform::FolderItem savePath;
    // The file the tree was read from, as its open descriptor showed it before the first byte was read; `exists`
    // false when nothing was read.
    platform::FileIdentity readFrom;
    // The file the last save put in place (for a binary property list, the binary file over the one read), as it
    // stood once in place; `exists` false when that save failed or the file is not known (platform::AtomicSave).
    platform::FileIdentity savedAs;
    QStringList headers; // element 0 is a placeholder
    bool isBinary = false;
    platform::FolderItem org;
    bool debug = false;
    plistDict* foundDict = nullptr;
    QString foundKey;
    QString foundValue;
    QString foundType;
    bool brk = false;
    bool findingNext = false;
    int untitled = 0;
    QString lastSearch;

    // A larger file is damaged: a tree within the reader's bounds never needs that much text.
    static constexpr qint64 kMaxFileBytes = qint64(64) << 20;

    // The four header lines of a new file.
    static QStringList DefaultHeaders();

    // Where converted copies of binary property lists go; by default the program's own subfolder of the private
    // temporary folder, named after the application.
    static void setConversionFolder(const QString& folder);
    static QString conversionFolder(QString* error);

    // Shown when `debug` is set and an error is recorded (the application installs a message box).
    static void setDebugNotifier(std::function<void(const QString&)> notifier);
    static void notifyDebug(const QString& message);

private:
    void setError(const QString& message);
    void setAccessError(const QString& message);
    bool ReadStructure(plistDict* node, const QString& text, const QString& mode);
    bool openBinary(const platform::FolderItem& file, QFile& device,
                    std::unique_ptr<platform::TextInputStream>& stream);
    bool saveBinary();
};
