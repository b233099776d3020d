// File items, text streams and the atomic save.
#include "platform/files/atomic_save.h"
#include "platform/files/file_times.h"
#include "platform/files/folder_item.h"
#include "platform/files/open_in_place.h"
#include "support/file_time.h"
#include "support/full_file_system.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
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
    QByteArray bytes = QByteArray(chunk - 1, 'a') + "\r\n";          // CR ends the first chunk, LF begins the next
    bytes += QByteArray(chunk - 2, 'b') + "\xc3\xa9\xe9\n";          // "é" cut by the next chunk's end, a Latin-1 é
    bytes += QByteArray(3 * chunk, 'c') + "\r" + "last";              // a line longer than a chunk, a CR, no end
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
