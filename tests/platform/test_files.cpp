// File items, text streams and the atomic save.
#include "platform/files/atomic_save.h"
#include "platform/files/file_times.h"
#include "platform/files/folder_item.h"
#include "platform/files/open_in_place.h"
#include "platform/files/regular_file.h"
#include "support/child_process.h"
#include "support/fifo_watchdog.h"
#include "support/file_time.h"
#include "support/full_file_system.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void makeLink(const QString& target, const QString& link)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0)
        << qPrintable(link);
}

// The names of a folder's entries, hidden ones included, in code-point order.
QStringList entriesOf(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

int modeOf(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

class PlatformFiles : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    platform::FolderItem folder{dir.path()};
    void TearDown() override { platform::AtomicSave::setFailureHookForTests({}); }
};

TEST_F(PlatformFiles, ItemNamesPathsAndTimes)
{
    const platform::FolderItem file = folder.Child("My Calendar.ics");
    EXPECT_FALSE(file.Exists());
    EXPECT_EQ(file.ModificationTime(), 0);
    EXPECT_EQ(file.Name(), "My Calendar.ics");
    EXPECT_EQ(file.Parent(), folder);
    EXPECT_EQ(folder.AbsolutePath(), dir.path() + "/"); // a folder's path ends with "/"
    EXPECT_EQ(platform::FolderItem(dir.path() + "/").path(), dir.path());
    EXPECT_EQ(platform::FolderItem("/").Child("tmp").path(), "/tmp");
    EXPECT_TRUE(platform::FolderItem("/").Parent().isNull());

    auto out = file.CreateTextFile();
    ASSERT_NE(out, nullptr);
    out->WriteLine("BEGIN:VCALENDAR");
    ASSERT_TRUE(out->Close());
    EXPECT_TRUE(file.Exists());
    EXPECT_EQ(file.AbsolutePath(), dir.path() + "/My Calendar.ics");
    EXPECT_EQ(file.Length(), 16);
    {
        QFile f(file.path());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(QDateTime::fromSecsSinceEpoch(1712345678), QFileDevice::FileModificationTime);
    }
    EXPECT_EQ(file.ModificationTime(), 1712345678);

    const platform::FolderItem copy = folder.Child("copy.ics");
    EXPECT_TRUE(file.CopyFileTo(copy));
    EXPECT_EQ(readBytes(copy.path()), "BEGIN:VCALENDAR\n");
    EXPECT_EQ(modeOf(copy.path()), 0600);
    EXPECT_TRUE(file.Delete());
    EXPECT_FALSE(file.Exists());
}

TEST_F(PlatformFiles, SafeComponents)
{
    for (const char* good : {"Home.ics", "My Calendar", "a..b", ".hidden"})
        EXPECT_TRUE(platform::IsSafeComponent(good)) << good;
    for (const QString& bad : {QString(), QString("."), QString(".."), QString("a/b"), QString("a\nb"),
                               QString(QChar(0)) + "x", QString("tab\there")})
        EXPECT_FALSE(platform::IsSafeComponent(bad)) << bad.toStdString();
}

TEST_F(PlatformFiles, InputLinesEndAtCrLfOrCrLf)
{
    platform::TextInputStream in(QByteArray("one\rtwo\nthree\r\n\r\nfive\xc3\xa9"));
    QStringList lines;
    while (!in.Eof())
        lines << in.ReadLine();
    EXPECT_EQ(lines, (QStringList{"one", "two", "three", "", QString::fromUtf8("five\xc3\xa9")}));
    EXPECT_EQ(in.lineNumber(), 5);
    EXPECT_EQ(in.ReadLine(), "");
}

// A file is read a chunk at a time: lines, CR LF pairs and UTF-8 sequences cut by a chunk's end read as from
// memory.
TEST_F(PlatformFiles, FileLinesReadAcrossChunksAsFromMemory)
{
    const qsizetype chunk = 1 << 20;
    QByteArray bytes = QByteArray(chunk - 1, 'a') + "\r\n"; // CR ends the first chunk, LF begins the next
    bytes += QByteArray(chunk - 2, 'b') + "\xc3\xa9\xe9\n"; // "é" cut by the next chunk's end, a Latin-1 é
    bytes += QByteArray(3 * chunk, 'c') + "\r" + "last";    // a line longer than a chunk, a CR, no end
    const QString path = dir.path() + "/long.txt";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();

    auto readAll = [](platform::TextInputStream& in) {
        QStringList lines;
        while (!in.Eof())
            lines << in.ReadLine();
        return lines;
    };
    platform::TextInputStream memory(bytes);
    auto file = platform::FolderItem(path).OpenAsTextFile();
    ASSERT_NE(file, nullptr);
    const QStringList lines = readAll(*file);
    EXPECT_EQ(lines, readAll(memory));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[1].right(2), QString::fromUtf8("\xc3\xa9\xc3\xa9"));
    EXPECT_EQ(lines[3], "last");
    EXPECT_EQ(file->lineNumber(), 4);
}

// A file whose reads fail after handing out `good`, short of its size, as a disk does at a bad sector.
class FailingDevice : public QIODevice
{
public:
    explicit FailingDevice(QByteArray good) : m_size(good.size() + 4096), m_good(std::move(good))
    {
        open(QIODevice::ReadOnly);
    }
    qint64 size() const override { return m_size; }

protected:
    qint64 readData(char* data, qint64 max) override
    {
        if (m_good.isEmpty()) {
            setErrorString(QStringLiteral("Input/output error"));
            return -1;
        }
        const qint64 n = qMin<qint64>(max, m_good.size());
        std::memcpy(data, m_good.constData(), size_t(n));
        m_good.remove(0, n);
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 m_size;
    QByteArray m_good;
};

// A text that ends because its reads failed says so; one that ends at its end does not.
TEST_F(PlatformFiles, InputStreamTellsAReadErrorFromTheEnd)
{
    platform::TextInputStream failing(std::make_unique<FailingDevice>("one\ntwo"));
    QStringList lines;
    while (!failing.Eof())
        lines << failing.ReadLine();
    EXPECT_EQ(lines, (QStringList{"one", "two"}));
    EXPECT_EQ(failing.readError(), QStringLiteral("Input/output error"));

    const QString path = dir.path() + "/whole.txt";
    ASSERT_TRUE(platform::AtomicSave::writeFile(path, "one\ntwo"));
    auto whole = platform::FolderItem(path).OpenAsTextFile();
    ASSERT_NE(whole, nullptr);
    while (!whole->Eof())
        whole->ReadLine();
    EXPECT_EQ(whole->readError(), QString());
}

TEST_F(PlatformFiles, AtomicSaveKeepsTheOldFileOnFailure)
{
    const QString path = dir.path() + "/prefs";
    ASSERT_TRUE(platform::AtomicSave::writeFile(path, "old"));
    EXPECT_EQ(modeOf(path), 0600);

    platform::AtomicSave::setFailureHookForTests([&](const QString& target) { return target == path; });
    QString error;
    EXPECT_FALSE(platform::AtomicSave::writeFile(path, "new", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readBytes(path), "old");

    auto out = platform::FolderItem(path).CreateTextFile();
    ASSERT_NE(out, nullptr);
    out->WriteLine("new");
    EXPECT_FALSE(out->Close());
    EXPECT_EQ(readBytes(path), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"prefs"});

    platform::AtomicSave::setFailureHookForTests({});
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    ASSERT_TRUE(platform::AtomicSave::writeFile(path, "new"));
    EXPECT_EQ(readBytes(path), "new");
    EXPECT_EQ(modeOf(path), 0600);
}

// Every way of saving onto a disk that is really full: the save fails with the system's reason, the old file
// keeps every byte and no temporary file stays behind. (A save that let the last buffered bytes fail unseen
// renamed an empty or cut file over the old one.)
TEST_F(PlatformFiles, SavesOntoAFullDiskFailAndKeepTheOldFile)
{
    struct Case
    {
        const char* name;
        std::function<bool(const QString& path, QString* error)> save;
    };
    const QByteArray big(100 * 1024, 'n'); // more than the file system holds
    const Case cases[] = {
        {"one call, a few bytes",
         [](const QString& path, QString* error) { return platform::AtomicSave::writeFile(path, "new", error); }},
        {"one call, more than the disk holds",
         [&](const QString& path, QString* error) { return platform::AtomicSave::writeFile(path, big, error); }},
        {"text stream, one short line",
         [](const QString& path, QString* error) {
             auto out = platform::FolderItem(path).CreateTextFile(error);
             if (!out)
                 return false;
             out->WriteLine("new");
             const bool ok = out->Close();
             *error = out->errorString();
             return ok;
         }},
        {"pieces, the file's own mode",
         [&](const QString& path, QString* error) {
             platform::AtomicSave save(path, platform::AtomicSave::kModeOfReplacedFile);
             bool ok = save.open();
             for (int i = 0; ok && i < 10; ++i)
                 ok = save.write(big.left(10 * 1024));
             ok = ok && save.commit();
             *error = save.errorString();
             return ok;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::FullFileSystem disk(dir.path() + "/full");
        if (!disk.mounted())
            GTEST_SKIP() << qPrintable(disk.skipReason());
        const QString path = disk.folder() + "/Orrimo 2.plist";
        const QByteArray old(3000, 'o');
        ASSERT_TRUE(platform::AtomicSave::writeFile(path, old));
        disk.fill();

        QString error;
        EXPECT_FALSE(c.save(path, &error));
        EXPECT_EQ(error, "No space left on device");
        EXPECT_EQ(readBytes(path), old);
        EXPECT_EQ(QDir(disk.folder()).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{".filler", "Orrimo 2.plist"}));
    }
}

// A symbolic link at the target's name is replaced by the new file; what it points to is never written. The file's
// own mode is that of the regular file replaced, else 0666 less the umask (a link's target lends nothing).
TEST_F(PlatformFiles, AtomicSaveReplacesALinkAtTheNameAndKeepsTheReplacedMode)
{
    const QString outside = dir.path() + "/outside";
    ASSERT_TRUE(platform::AtomicSave::writeFile(outside, "outside", nullptr, 0640));
    const QString link = dir.path() + "/link";
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(link).constData()), 0);
    const mode_t mask = ::umask(022);

    ASSERT_TRUE(platform::AtomicSave::writeFile(link, "new", nullptr, platform::AtomicSave::kModeOfReplacedFile));
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readBytes(link), "new");
    EXPECT_EQ(modeOf(link), 0644);
    EXPECT_EQ(readBytes(outside), "outside");

    ASSERT_TRUE(platform::AtomicSave::writeFile(outside, "again", nullptr, platform::AtomicSave::kModeOfReplacedFile));
    EXPECT_EQ(modeOf(outside), 0640);
    ::umask(mask);
}

// A file opened in place (a resumed download) is never reached through a link at its name.
TEST_F(PlatformFiles, InPlaceOpenRefusesALinkAndKeepsARegularFile)
{
    const QString outside = dir.path() + "/outside";
    ASSERT_TRUE(platform::AtomicSave::writeFile(outside, "outside"));
    const QString link = dir.path() + "/link";
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(link).constData()), 0);
    QString error;
    EXPECT_EQ(platform::OpenRegularFileInPlace(link, QIODevice::ReadWrite, &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(platform::OpenRegularFileInPlace(dir.path(), QIODevice::ReadWrite, &error), nullptr);

    auto file = platform::OpenRegularFileInPlace(outside, QIODevice::WriteOnly | QIODevice::Append, &error);
    ASSERT_NE(file, nullptr) << qPrintable(error);
    EXPECT_EQ(file->write(" more"), 5);
    file.reset();
    EXPECT_EQ(readBytes(outside), "outside more");
}

TEST_F(PlatformFiles, StreamDroppedWithoutCloseWritesNothing)
{
    const platform::FolderItem file = folder.Child("never");
    {
        auto out = file.CreateTextFile();
        out->WriteLine("x");
    }
    EXPECT_FALSE(file.Exists());
    EXPECT_EQ(folder.Child("no folder").Child("x").CreateTextFile(), nullptr);
    EXPECT_EQ(folder.Child("missing").OpenAsTextFile(), nullptr);
}

// A save killed before its rename leaves its temporary file, named by a fixed marker and 16 hex digits; the next
// save of the preferences file removes it, and only such files of that same name.
TEST_F(PlatformFiles, KilledSavesLeaveMarkedFilesThatTheNextPreferencesSaveRemoves)
{
    const QString path = dir.path() + "/Orrimo 2.plist";
    ASSERT_TRUE(platform::AtomicSave::writeFile(path, "old"));
    const auto killed = testsupport::RunInChild([&] {
        platform::AtomicSave save(path, 0600, 0666, platform::AtomicSave::Kind::PreferencesFile);
        if (!save.open() || !save.write("<string>secret</string>"))
            return 1;
        ::raise(SIGKILL);
        return 2;
    });
    EXPECT_EQ(killed.signal, SIGKILL);
    const QRegularExpression marked("^\\.Orrimo 2\\.plist\\.orrimo-save-[0-9a-f]{16}$");
    QStringList leftovers = entriesOf(dir.path()).filter(marked);
    ASSERT_EQ(leftovers.size(), 1) << qPrintable(entriesOf(dir.path()).join(", "));

    // Files that only look alike, and what other programs keep there, stay.
    const QString sixteen = "0123456789abcdef";
    const QStringList kept = {".Orrimo 2.plist.swp",
                              ".Orrimo 2.plist.orrimo-save-0123",
                              ".Orrimo 2.plist.orrimo-save-0123456789ABCDEF",
                              ".Orrimo 2.plist.orrimo-save-" + sixteen + "0",
                              ".Other.plist.orrimo-save-" + sixteen,
                              "Orrimo 2.plist.orrimo-save-" + sixteen};
    for (const QString& name : kept)
        ASSERT_TRUE(platform::AtomicSave::writeFile(dir.path() + "/" + name, "keep"));
    const QString linkLeftover = ".Orrimo 2.plist.orrimo-save-fedcba9876543210";
    makeLink(dir.path() + "/elsewhere", dir.path() + "/" + linkLeftover);
    const QString folderLeftover = ".Orrimo 2.plist.orrimo-save-00000000000000ff";
    ASSERT_TRUE(QDir(dir.path()).mkdir(folderLeftover));
    const QString secondKilled = ".Orrimo 2.plist.orrimo-save-" + sixteen;
    ASSERT_TRUE(platform::AtomicSave::writeFile(dir.path() + "/" + secondKilled, "password"));

    // Other saves leave them alone.
    ASSERT_TRUE(platform::AtomicSave::writeFile(path, "a download"));
    EXPECT_EQ(entriesOf(dir.path()).filter(marked).size(), 4);

    ASSERT_TRUE(
        platform::AtomicSave::writeFile(path, "new", nullptr, 0600, platform::AtomicSave::Kind::PreferencesFile));
    EXPECT_EQ(readBytes(path), "new");
    QStringList expected = kept;
    expected << "Orrimo 2.plist" << linkLeftover << folderLeftover;
    expected.sort();
    EXPECT_EQ(entriesOf(dir.path()), expected);
}

// Every save holds an flock on its temporary file from its creation until its rename, so the clean-up of a save
// that removes left-overs (a copy into a folder, the preferences file's save) never takes away the file of a save
// still writing, in this process or another; only left-overs whose lock it can take go.
TEST_F(PlatformFiles, CleanUpKeepsTheTemporaryFileOfASaveStillWriting)
{
    using Kind = platform::AtomicSave::Kind;
    for (const Kind kind : {Kind::FolderCopy, Kind::PreferencesFile}) {
        SCOPED_TRACE(kind == Kind::FolderCopy ? "copy into a folder" : "preferences file");
        QTemporaryDir folder;
        const QString path = folder.path() + "/c1.ics";
        const QRegularExpression marked("^\\.c1\\.ics\\.orrimo-save-[0-9a-f]{16}$");
        const auto killed = testsupport::RunInChild([&] {
            platform::AtomicSave save(path, 0600, 0666, kind);
            if (!save.open() || !save.write("half"))
                return 1;
            ::raise(SIGKILL);
            return 2;
        });
        ASSERT_EQ(killed.signal, SIGKILL);

        platform::AtomicSave writing(path, 0600, 0666, Kind::ReplaceName);
        ASSERT_TRUE(writing.open());
        ASSERT_TRUE(writing.write("first"));
        ASSERT_EQ(entriesOf(folder.path()).filter(marked).size(), 2);

        QString error;
        ASSERT_TRUE(platform::AtomicSave::writeFile(path, "second", &error, 0600, kind)) << qPrintable(error);
        EXPECT_EQ(readBytes(path), "second");
        // The killed save's file is gone; the one still being written stays, and its save completes.
        EXPECT_EQ(entriesOf(folder.path()).filter(marked).size(), 1);
        EXPECT_TRUE(writing.commit()) << qPrintable(writing.errorString());
        EXPECT_EQ(readBytes(path), "first");
        EXPECT_EQ(entriesOf(folder.path()), QStringList{"c1.ics"});
    }
}

// The preferences file may be a symbolic link (into a folder of dotfiles, through a chain, relative, or to a file
// not made yet): the save writes beside the link's final target and renames onto it, so the link stays; the
// left-overs removed are those beside that target.
TEST_F(PlatformFiles, PreferencesSaveWritesThroughALinkAndKeepsIt)
{
    struct Case
    {
        const char* what;
        QStringList links; // each a link to the next, the last to "target"; relative when it has no "/"
        bool targetExists;
    };
    const Case cases[] = {
        {"absolute link", {"ABS"}, true},
        {"relative link", {"rel"}, true},
        {"chain of two links", {"ABS", "rel"}, true},
        {"link to a file not made yet", {"ABS"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir home;
        QTemporaryDir dotfiles;
        const QString target = dotfiles.path() + "/Orrimo 2.plist";
        if (c.targetExists) {
            ASSERT_TRUE(platform::AtomicSave::writeFile(target, "old"));
            ASSERT_TRUE(platform::AtomicSave::writeFile(
                dotfiles.path() + "/.Orrimo 2.plist.orrimo-save-0123456789abcdef", "killed"));
        }
        // The link folder keeps a look-alike of the link's own name: not where the save writes.
        ASSERT_TRUE(platform::AtomicSave::writeFile(home.path() + "/.prefs.orrimo-save-0123456789abcdef", "stays"));
        QString next = target;
        for (qsizetype i = c.links.size() - 1; i >= 0; --i) {
            const QString name = i == 0 ? QStringLiteral("prefs") : QStringLiteral("hop%1").arg(i);
            const QString linkFolder = i == 0 ? home.path() : dotfiles.path();
            const bool relative = c.links.at(i) == QLatin1String("rel");
            makeLink(relative ? QDir(linkFolder).relativeFilePath(next) : next, linkFolder + "/" + name);
            next = linkFolder + "/" + name;
        }
        const QString link = home.path() + "/prefs";
        QString error;
        ASSERT_TRUE(
            platform::AtomicSave::writeFile(link, "new", &error, 0600, platform::AtomicSave::Kind::PreferencesFile))
            << qPrintable(error);
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_EQ(readBytes(target), "new");
        EXPECT_EQ(modeOf(target), 0600);
        EXPECT_EQ(entriesOf(dotfiles.path()).filter("Orrimo"), QStringList{"Orrimo 2.plist"});
        EXPECT_EQ(entriesOf(home.path()), (QStringList{".prefs.orrimo-save-0123456789abcdef", "prefs"}));
    }
}

// A preferences file the user may not write is not replaced, through a link either; other saves (downloads) still
// replace what has the name.
TEST_F(PlatformFiles, PreferencesSaveNeverReplacesAReadOnlyFile)
{
    const QString path = dir.path() + "/Orrimo 2.plist";
    const QString link = dir.path() + "/link";
    makeLink(path, link);
    for (const QString& name : {path, link}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(platform::AtomicSave::writeFile(path, "old"));
        ASSERT_TRUE(
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        QString error;
        EXPECT_FALSE(
            platform::AtomicSave::writeFile(name, "new", &error, 0600, platform::AtomicSave::Kind::PreferencesFile));
        EXPECT_EQ(error, "the file is read-only");
        EXPECT_EQ(readBytes(path), "old");
        EXPECT_EQ(modeOf(path), 0444);
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_EQ(entriesOf(dir.path()), (QStringList{"Orrimo 2.plist", "link"}));
        ASSERT_TRUE(QFile::remove(path));
    }
    ASSERT_TRUE(platform::AtomicSave::writeFile(path, "old", nullptr, 0444));
    EXPECT_TRUE(platform::AtomicSave::writeFile(path, "download"));
    EXPECT_EQ(readBytes(path), "download");
}

// What must be a regular file is looked at and opened without waiting: a FIFO (which would hold an ordinary open
// until a writer comes), a device (which could hand out bytes for ever) and a folder are refused.
TEST_F(PlatformFiles, RegularFileReadsRefuseWhatIsNotARegularFile)
{
    testsupport::FifoWatchdog fifo(dir.path() + "/fifo");
    ASSERT_TRUE(fifo.created());
    makeLink("/dev/zero", dir.path() + "/device");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    const struct
    {
        const char* name;
        const char* reason;
    } cases[] = {{"fifo", "not a regular file (a FIFO)"},
                 {"device", "not a regular file (a device)"},
                 {"folder", "not a regular file (a folder)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.path() + "/" + c.name;
        QString error;
        EXPECT_EQ(platform::OpenRegularFile(path, &error), nullptr);
        EXPECT_EQ(error, c.reason);
        QByteArray bytes;
        EXPECT_FALSE(platform::ReadRegularFile(path, 1 << 20, &bytes, &error));
        EXPECT_EQ(error, c.reason);
        EXPECT_FALSE(platform::IsRegularFileOrMissing(path, &error));
        EXPECT_FALSE(folder.Child(c.name).CopyFileTo(folder.Child("copy"), &error));
    }
    EXPECT_FALSE(fifo.releasedAReader());

    const QString file = dir.path() + "/file";
    ASSERT_TRUE(platform::AtomicSave::writeFile(file, "12345"));
    QByteArray bytes;
    QString error;
    EXPECT_TRUE(platform::ReadRegularFile(file, 5, &bytes, &error));
    EXPECT_EQ(bytes, "12345");
    EXPECT_FALSE(platform::ReadRegularFile(file, 4, &bytes, &error));
    EXPECT_EQ(error, "larger than 4 bytes");
    EXPECT_TRUE(platform::IsRegularFileOrMissing(file, &error));
    EXPECT_TRUE(platform::IsRegularFileOrMissing(dir.path() + "/missing", &error));
}

} // namespace

TEST(ModificationStamp, KeepsTheSubSecondPartAndRoundsDownBefore1970)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("f");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ASSERT_TRUE(testsupport::setModificationStamp(path, 1712345678, 123456789));
    EXPECT_EQ(platform::ModificationStamp(path), (platform::FileTimeStamp{true, 1712345678, 123456789}));
    ASSERT_TRUE(testsupport::setModificationStamp(path, -2, 500000000)); // 1.5 s before 1970
    EXPECT_EQ(platform::ModificationStamp(path), (platform::FileTimeStamp{true, -2, 500000000}));
    EXPECT_EQ(platform::ModificationStamp(dir.filePath("missing")), platform::FileTimeStamp{});
}

// A file written in place at the same size whose modification time, to the nanosecond, is then put back (cp -p,
// touch -r, a backup restored), by its own name or through a hard link, is another file than the one seen before;
// a file only read is the same.
TEST(FileIdentity, AFileWrittenWithItsOldTimePutBackIsAnotherFile)
{
    const struct
    {
        const char* name;
        const char* writtenAs; // the name written through; null: only read
    } cases[] = {{"only read", nullptr},
                 {"rewritten in place, its time put back", "Work.ics"},
                 {"written through a hard link, its time put back", "Link.ics"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("Work.ics");
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("SUMMARY:first\n");
        }
        ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(dir.filePath("Link.ics")).constData()),
                  0);
        ASSERT_TRUE(testsupport::setModificationStamp(path, 1712345678, 123456789));
        const platform::FileIdentity seen = platform::IdentityAt(path);
        ASSERT_TRUE(seen.exists);
        ASSERT_TRUE(testsupport::waitUntilChangeTimeHasPassed(path));

        QFile f(dir.filePath(QString::fromLatin1(c.writtenAs ? c.writtenAs : "Work.ics")));
        ASSERT_TRUE(f.open(c.writtenAs ? QIODevice::ReadWrite : QIODevice::ReadOnly));
        if (c.writtenAs) {
            ASSERT_EQ(f.write("SUMMARY:other\n"), 14);
            f.close();
            ASSERT_TRUE(testsupport::setModificationStamp(path, 1712345678, 123456789));
        } else {
            EXPECT_EQ(f.readAll(), QByteArray("SUMMARY:first\n"));
        }

        const platform::FileIdentity now = platform::IdentityAt(path);
        ASSERT_EQ(now.inode, seen.inode);
        ASSERT_EQ(now.size, seen.size);
        ASSERT_EQ(now.time, seen.time);
        EXPECT_EQ(now == seen, c.writtenAs == nullptr);
    }
}
