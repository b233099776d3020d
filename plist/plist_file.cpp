/*
 * Loads a property list from disk into a tree of plistDict nodes and saves that tree back. Load
 * picks the file or its template, opens it, and sends binary input through openBinary, which turns
 * it into an XML copy; from there both forms take the same path of header lines, then the root
 * node. For a binary file savePath names the copy and org the file to be replaced, so Save writes
 * the XML first and saveBinary converts it afterwards. Failures go through setError or
 * setAccessError, the second also marking causes outside the file's contents.
 */
#include "plist/plist_file.h"

#include "platform/binaryplist/binary_plist.h"
#include "platform/files/atomic_save.h"
#include "platform/files/regular_file.h"
#include "platform/files/user_folders.h"

#include <QCoreApplication>
#include <QFile>

namespace {

// Returns a reference to a function-local static, so the setter assigns through it and the string
// exists from the first call, even one made during static initialization.
QString& conversionFolderOverride()
{
    static QString folder;
    return folder;
}

std::function<void(const QString&)>& debugNotifier()
{
    static std::function<void(const QString&)> notifier;
    return notifier;
}

} // namespace

plist::plist(const platform::FolderItem& file, const platform::FolderItem& templateFile)
{
    // Must come before Load, which appends to the list: Save starts at element 1 and would
    // otherwise drop the first header line.
    headers.append(QString());
    Load(file, templateFile);
}

// With one file in both roles, a missing file gives the "does not exist" error and an empty tree
// that Save can still write to that path.
plist::plist(const platform::FolderItem& file) : plist(file, file) {}

QStringList plist::DefaultHeaders()
{
    return {QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
            QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
                           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"),
            QStringLiteral("<plist version=\"1.0\">"), QStringLiteral("<dict>")};
}

void plist::setConversionFolder(const QString& folder)
{
    conversionFolderOverride() = folder;
}

// An override is returned as it stands, with `error` untouched. openBinary takes an empty result
// as failure and reports the text left in `error`.
QString plist::conversionFolder(QString* error)
{
    if (!conversionFolderOverride().isEmpty())
        return conversionFolderOverride();
    QString program = QCoreApplication::applicationName();
    if (!platform::IsSafeComponent(program))
        program = QStringLiteral("Orrimo");
    return platform::SpecialFolder::ProgramTemporary(program, error).path();
}

void plist::setDebugNotifier(std::function<void(const QString&)> notifier)
{
    debugNotifier() = std::move(notifier);
}

void plist::notifyDebug(const QString& message)
{
    // Calling an empty std::function throws, so with no notifier installed the message is dropped
    // here.
    if (debugNotifier())
        debugNotifier()(message);
}

void plist::setError(const QString& message)
{
    // A later message replaces an earlier one, while the flag stays set.
    error = true;
    errorMessage = message;
    if (debug)
        notifyDebug(message);
}

void plist::setAccessError(const QString& message)
{
    setError(message);
    accessFailed = true;
}

void plist::Load(const platform::FolderItem& file, const platform::FolderItem& templateFile)
{
    accessFailed = false;
    root = std::make_shared<plistDict>();
    // Saves go to `file` even when the template is the one read; openBinary later redirects this
    // to the XML copy.
    savePath = file;
    readFrom = {};
    const platform::FolderItem toRead = file.Exists() ? file : templateFile;

    // Gives a failed load a usable state: the four default headers, the last of them "<dict>", and
    // an empty root tied to this object, so that a Save writes a complete, empty property list.
    auto startEmpty = [this]() {
        for (const QString& line : DefaultHeaders())
            headers.append(line);
        root->Load(nullptr, QStringLiteral("root"), false, nullptr, this, false);
    };

    if (!toRead.Exists()) {
        setError(toRead.path() + QStringLiteral(" does not exist"));
        startEmpty();
        return;
    }

    // Opened without waiting on it: a FIFO, a device or a folder at the name is refused, not read.
    QString reason;
    qint64 size = 0;
    std::unique_ptr<QFile> device = platform::OpenRegularFile(toRead.path(), &reason, &size);
    if (!device) {
        const QString message =
            QStringLiteral("Could not open file for reading: ") + toRead.path() + QStringLiteral(": ") + reason;
        // Something else than a regular file at the name is the file's own fault; a refused open is not.
        if (platform::IsRegularFileOrMissing(toRead.path(), nullptr))
            setAccessError(message);
        else
            setError(message);
        startEmpty();
        return;
    }
    readFrom = platform::IdentityOfDescriptor(device->handle());
    // The limit is 64 << 20 = 67108864 bytes; a file of exactly that size is still read, and the
    // message shows the limit shifted back to 64.
    if (size > kMaxFileBytes) {
        setError(
            QStringLiteral("The property list %1 is larger than %2 MiB").arg(toRead.path()).arg(kMaxFileBytes >> 20));
        startEmpty();
        return;
    }
    // Peeking leaves the bytes in the device, so whichever reader follows still starts at the
    // first byte.
    const QByteArray head = device->peek(6);
    if (device->error() != QFileDevice::NoError) {
        setAccessError(QStringLiteral("Could not read file ") + toRead.path() + QStringLiteral(": ") +
                       device->errorString());
        startEmpty();
        return;
    }

    std::unique_ptr<platform::TextInputStream> stream;
    if (platform::binaryplist::IsBinary(head)) {
        if (!openBinary(toRead, *device, stream)) {
            startEmpty();
            return;
        }
        // The file given is the one a save replaces, also when the template was read.
        org = file.Exists() ? toRead : file;
    } else {
        stream = std::make_unique<platform::TextInputStream>(std::move(device));
    }

    // Header lines up to and including the first line that is exactly "<dict>" (a file may begin with it).
    QString last;
    // The whole line is compared, in any letter case: "<DICT>" ends the loop, but "<plist
    // version="1.0"><dict>" on one line does not. The matching line is kept as the last header,
    // since Save writes no opening tag of its own.
    while (!stream->Eof() && last.compare(QLatin1String("<dict>"), Qt::CaseInsensitive) != 0) {
        last = stream->ReadLine();
        headers.append(last);
    }
    // A read that failed (part-way too, leaving a text cut short) is no fault of the file.
    const QString readPath = isBinary ? savePath.path() : toRead.path();
    const auto readFailed = [&] {
        if (stream->readError().isEmpty())
            return false;
        setAccessError(QStringLiteral("Could not read file ") + readPath + QStringLiteral(": ") + stream->readError());
        return true;
    };
    // Tested before the "<dict>" check, so that a failed read is reported as an access error and
    // not as a file that is no property list.
    if (readFailed())
        return;
    if (last.compare(QLatin1String("<dict>"), Qt::CaseInsensitive) != 0) {
        setError(QStringLiteral("Not a plist file"));
        return;
    }
    root->Load(stream.get(), QStringLiteral("root"), false, nullptr, this, true);
    // The tree reader may already have reported a text cut short as incomplete; a read error found
    // here replaces that message and sets accessFailed.
    readFailed();
    stream->Close();
}

bool plist::openBinary(const platform::FolderItem& file, QFile& device,
                       std::unique_ptr<platform::TextInputStream>& stream)
{
    // The bytes are converted in memory first: whether they are a property list does not depend on the folder
    // the converted copy goes to.
    QString reason;
    QByteArray xml;
    const QByteArray binary = device.readAll();
    if (device.error() != QFileDevice::NoError) {
        setAccessError(QStringLiteral("Could not open file for reading: ") + file.path() + QStringLiteral(": ") +
                       device.errorString());
        return false;
    }
    if (!platform::binaryplist::BinaryToXml(binary, &xml, &reason)) {
        setError(QStringLiteral("Could not convert the binary property list ") + file.path() + QStringLiteral(": ") +
                 reason);
        return false;
    }
    const QString folder = conversionFolder(&reason);
    const platform::FolderItem copy = folder.isEmpty()
                                          ? platform::FolderItem()
                                          : platform::FolderItem(folder).Child(file.Name() + QStringLiteral(" temp"));
    // A copy left by an earlier load of a file with the same name is removed first.
    if (!copy.isNull() && copy.Exists())
        copy.Delete();
    // The null test comes first, so nothing is written without a folder; `reason` then still holds
    // what conversionFolder put there.
    if (copy.isNull() || !platform::AtomicSave::writeFile(copy.path(), xml, &reason)) {
        setAccessError(QStringLiteral("Could not convert the binary property list ") + file.path() +
                       QStringLiteral(": ") + reason);
        return false;
    }
    stream = copy.OpenAsTextFile(&reason);
    if (!stream) {
        setAccessError(QStringLiteral("Could not open file for reading: ") + copy.path() + QStringLiteral(": ") +
                       reason);
        return false;
    }
    // Set once nothing more can fail: until then savePath names the caller's file, and Cleanup
    // would delete that if isBinary were already true.
    isBinary = true;
    savePath = copy;
    return true;
}

void plist::Save(bool cleanup)
{
    savedAs = {};
    // The XML copy of a binary file is a private file of the program; otherwise the XML is the file itself.
    auto save = std::make_unique<platform::AtomicSave>(savePath.path(), 0600, 0666,
                                                       isBinary ? platform::AtomicSave::Kind::ReplaceName
                                                                : platform::AtomicSave::Kind::PreferencesFile);
    std::unique_ptr<platform::TextOutputStream> stream;
    // The stream takes over the open save; if a test fails, `stream` stays null and the unused
    // save is destroyed on return.
    if (!savePath.isNull() && !savePath.Directory() && save->open())
        stream = std::make_unique<platform::TextOutputStream>(std::move(save));
    if (!stream) {
        setError(QStringLiteral("Could not open file for saving"));
    } else {
        // Skips the placeholder. The headers end with the root's "<dict>", which is why the
        // entries start at level 1 and both closing tags are written by hand below.
        for (qsizetype i = 1; i < headers.size(); ++i)
            stream->WriteLine(headers[i]);
        if (root)
            root->Write(*stream, 1);
        stream->WriteLine(QStringLiteral("</dict>"));
        stream->WriteLine(QStringLiteral("</plist>"));
        // Close has to succeed before saveBinary runs, because the conversion reads the finished
        // copy by its path.
        if (!stream->Close())
            setError(QStringLiteral("Could not save file ") + savePath.path() + QStringLiteral(": ") +
                     stream->errorString());
        else if (isBinary)
            saveBinary();
        else
            savedAs = stream->committed();
    }
    // Runs after the conversion, which needs the copy, and also after a failed save. A later Save
    // can write the copy anew, as its content comes from the tree.
    if (cleanup)
        Cleanup();
}

// Converts the XML copy and puts it over the file read in one rename; that file stays as it was on failure.
bool plist::saveBinary()
{
    QString reason;
    if (!platform::binaryplist::ConvertFileToBinary(savePath.path(), org.path(), &reason,
                                                    platform::AtomicSave::Kind::PreferencesFile, &savedAs)) {
        setError(QStringLiteral("Could not save the binary property list ") + org.path() + QStringLiteral(": ") +
                 reason);
        return false;
    }
    return true;
}

void plist::Cleanup()
{
    // For an XML file savePath is the user's own file, so the test keeps it from being deleted.
    if (isBinary)
        savePath.Delete();
}
