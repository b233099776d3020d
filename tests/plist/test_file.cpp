// The file object: loading, saving in place, damaged files, binary property lists and the atomic save.
#include "plist/plist_file.h"

#include "platform/binaryplist/binary_plist.h"
#include "platform/files/atomic_save.h"
#include "support/child_process.h"
#include "support/fifo_watchdog.h"
#include "support/temp_home.h"

#include "support/qt_printers.h"
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <iostream>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Tests the plist file object against real files: loading, the error text for input it refuses,
// and saving in place. The fixture gives each test a path in a temporary folder; a test puts bytes
// there, constructs a plist on it, and then checks the tree, the error state and the bytes on
// disk. Loads that could hang or use too much memory run in a child process, which reports through
// its exit code. Many checks compare with store_written.plist, the file that fillPreferences has
// to reproduce byte for byte.
const QString kData = QStringLiteral(ORRIMO_TEST_DATA_DIR "/plist/data/");

// A file that cannot be opened gives empty bytes, the same as an empty file.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole content. The file is closed on return, so a plist constructed afterwards sees
// all the bytes.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Permission bits including the set-id and sticky bits, or -1 if there is no such file. A symbolic
// link is followed, so the mode is that of its target.
int modeOf(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

class PlistFile : public ::testing::Test
{
protected:
    testsupport::TempHome home;
    QTemporaryDir dir;
    QString path = dir.path() + "/Orrimo 2.plist";
    // Initialised from the path, which comes from the folder, so the order of these members must
    // stay.
    platform::FolderItem item{path};

    // The hook is static and would outlive the test. Clearing it here also covers a test that
    // stopped early at a fatal assertion.
    void TearDown() override { platform::AtomicSave::setFailureHookForTests({}); }
};

// A tree shaped like the preferences file, built through the store's own operations.
void fillPreferences(plistDict& root)
{
    root.SetString("Version", "2.0.0");
    root.SetBoolean("UploadAllCalendars", true);
    root.SetInteger("UploadTime", 30);
    root.SetBoolean("UseLogFile", false);
    root.SetString("SMTP_From", "ann@example.org");
    root.SetInteger("CalendarsNumber", 2);
    const char* files[] = {"Home.ics", "Work & Play.ics"};
    // Settings that belong together lie in parallel dicts under the same row number. Row 1 is
    // Home.ics in CalendarFile and, with the last four characters cut off, Home in CalendarRename.
    for (int r = 1; r <= 2; ++r) {
        const QString row = QString::number(r);
        root.child("CalendarAbsPath")->SetString(row, "/home/ann/Calendars/");
        root.child("CalendarFile")->SetString(row, files[r - 1]);
        root.child("CalendarRename")->SetString(row, QString(files[r - 1]).chopped(4));
        root.child("CalendarDate")->SetString(row, r == 1 ? "1712345678" : "0");
    }
    root.SetInteger("ConfigNumber", 1);
    root.child("ConfigName")->SetString("1", "Default");
    root.child("ServerName")->SetString("1", "ftp.example.org");
    root.child("Password")->SetString("1", "p<a>ss&word");
    root.child("PassiveMode")->SetBoolean("1", true);
    root.child("Timeout")->SetInteger("1", 30);
    root.child("ToBePublish")->SetString("1", "TF");
    root.child("Email_Message")->SetString("1", "The calendars %configname% have been modified.\rSee %configURL%");
    root.child("SetUpGoogle")->SetString("1", "");
}

// A missing file is reported as an error, yet the object starts with an empty tree that can be
// filled. The save then creates the file, clears the error and gives access to the owner alone.
TEST_F(PlistFile, StoreWritesTheGoldenFile)
{
    plist file{item};
    EXPECT_TRUE(file.error);
    EXPECT_EQ(file.errorMessage, path + " does not exist");
    fillPreferences(*file.root);
    file.Save();
    ASSERT_FALSE(file.error) << file.errorMessage.toStdString();
    EXPECT_EQ(readBytes(path), readBytes(kData + "store_written.plist"));
    EXPECT_EQ(modeOf(path), 0600);
}

// Reads a file from another writer, with each kind of value and with escaped characters, which
// must come back decoded.
TEST_F(PlistFile, ReadsAFileWrittenByPlistutil)
{
    plist file{platform::FolderItem(kData + "plistutil.plist")};
    ASSERT_FALSE(file.error) << file.errorMessage.toStdString();
    plistDict& root = *file.root;
    EXPECT_EQ(root.GetString("SMTP_From"), "me & you <me@example.org>");
    EXPECT_TRUE(root.GetBoolean("UploadAllCalendars", false));
    EXPECT_FALSE(root.GetBoolean("UseLogFile", true));
    EXPECT_EQ(root.GetInteger("UploadTime"), 30);
    EXPECT_EQ(root.child("CalendarFile")->GetString("2"), "Work.ics");
    EXPECT_DOUBLE_EQ(root.child("CalendarDate")->GetDouble("1"), 1712345678);
    EXPECT_EQ(root.child("Password")->GetString("1"), "p&ss<w>rd");
    // A line break inside a string is held as \r in memory, and the tab after it is part of the
    // value, not indentation to be stripped.
    EXPECT_EQ(root.child("Email_Message")->GetString("1"), "First line\r\tindented second line");
    EXPECT_DOUBLE_EQ(root.GetDouble("Modified"), 1712345678);
    EXPECT_DOUBLE_EQ(root.GetReal("Ratio"), 0.25);
    EXPECT_EQ(root.GetString("Stamp"), "2008-05-07T09:05:03Z");
    EXPECT_EQ(root.GetData("Blob"), "aGVsbG8gd29ybGQ=");
    plistDictPtr servers = root.child("Servers");
    ASSERT_TRUE(servers->isArray);
    EXPECT_EQ(servers->GetString("0"), "ftp.example.org");
    // The position counts every element: the string at 0 comes first, so the dict with the port is
    // at 1.
    EXPECT_EQ(servers->index(1)->GetInteger("Port"), 21);
    EXPECT_EQ(servers->index(2)->count(), 0);
    EXPECT_EQ(root.child("Empty")->count(), 0);
    // The getters share the error state with the load, so this also shows that none of the reads
    // above set it.
    EXPECT_FALSE(file.error);
}

TEST_F(PlistFile, MissingFileIsCreatedWithTheDefaultLines)
{
    plist file{item};
    EXPECT_EQ(file.errorMessage, path + " does not exist");
    file.Save();
    // An empty tree leaves just the default opening lines and the two closing tags. On disk lines
    // end with \n, including the last one.
    const QStringList expected = plist::DefaultHeaders() + QStringList{"</dict>", "</plist>"};
    EXPECT_EQ(QString::fromUtf8(readBytes(path)), expected.join('\n') + '\n');
}

// The second argument only supplies the starting content. With it the missing file is no error,
// and the save goes to the first path and leaves the template untouched.
TEST_F(PlistFile, TemplateIsReadWhenTheFileIsMissing)
{
    const QString templatePath = dir.path() + "/template.plist";
    const QByteArray templateText = readBytes(kData + "store_written.plist");
    writeBytes(templatePath, templateText);
    plist file{item, platform::FolderItem(templatePath)};
    EXPECT_FALSE(file.error);
    EXPECT_EQ(file.root->GetInteger("UploadTime"), 30);
    file.root->SetInteger("UploadTime", 45);
    file.Save();
    EXPECT_EQ(plist(item).root->GetInteger("UploadTime"), 45);
    EXPECT_EQ(readBytes(templatePath), templateText);
}

// Damaged files: each sets the error with its text, crashes nothing and changes nothing on disk.
TEST_F(PlistFile, DamagedFilesReportAndLoseNothing)
{
    const QByteArray good = readBytes(kData + "store_written.plist");
    QByteArray deep = "<plist>\n<dict>\n";
    for (int i = 0; i < 300; ++i)
        deep += "<key>k</key>\n<dict>\n";
    // Starts like a binary property list, so the load tries to convert it. As the conversion
    // fails, the object must not count as binary afterwards.
    const QByteArray damagedBinary = "bplist00" + QByteArray(40, '\xff');
    struct Case
    {
        const char* what;
        QByteArray bytes;
        QString message;
        bool binaryCopyExpected = false;
    };
    const Case cases[] = {
        {"empty file", "", "Not a plist file"},
        {"plain text", "hello\nworld\n", "Not a plist file"},
        {"indented root", "<plist>\n\t<dict>\n</dict>\n", "Not a plist file"},
        {"cut in the root", good.left(good.indexOf("<key>CalendarDate")),
         "Unexpected end of file at line 38: the property list is incomplete"},
        {"cut in a child", good.left(good.indexOf("<key>2</key>")),
         "Unexpected end of file at line 21: the property list is incomplete"},
        {"nested too deep", deep, "Nesting deeper than 256 levels at line 514"},
        {"damaged binary", damagedBinary,
         "Could not convert the binary property list " + path + ": the binary property list is damaged (field sizes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(path, c.bytes);
        plist file{item};
        EXPECT_TRUE(file.error);
        EXPECT_EQ(file.errorMessage, c.message);
        EXPECT_FALSE(file.isBinary);
        // A load must not write to the file, even when it cannot make sense of it.
        EXPECT_EQ(readBytes(path), c.bytes);
    }
}

// A file whose tree passes the bounds (more than 10,000 dictionaries and arrays, more than 1,000,000 entries) is
// refused as soon as the bound is passed; any file, accepted or refused, loads within 256 MiB. Each load runs
// in a child whose peak memory is read.
TEST_F(PlistFile, TreesBeyondTheBoundsAreRefusedWithinBoundedMemory)
{
    // A root dictionary holding an array of `count` copies of `element`, or `count` distinct keys.
    auto inArray = [](const QByteArray& element, qsizetype count) {
        QByteArray bytes = "<plist>\n<dict>\n\t<key>a</key>\n\t<array>\n";
        // Three extra bytes per element are its two tabs and the line end, and 32 is enough for
        // the closing lines. Reserving avoids repeated copies while tens of megabytes are built.
        bytes.reserve(bytes.size() + count * (element.size() + 3) + 32);
        for (qsizetype i = 0; i < count; ++i)
            bytes += "\t\t" + element + "\n";
        return bytes + "\t</array>\n</dict>\n</plist>\n";
    };
    auto distinctKeys = [](qsizetype count) {
        QByteArray bytes = "<plist>\n<dict>\n";
        for (qsizetype i = 0; i < count; ++i)
            bytes += "\t<key>k" + QByteArray::number(i) + "</key>\n\t<string>value " + QByteArray::number(i) +
                     "</string>\n";
        return bytes + "</dict>\n</plist>\n";
    };
    // The bytes come from a function, so the large texts are built one at a time and not all held
    // together.
    struct Case
    {
        const char* what;
        std::function<QByteArray()> bytes;
        const char* refusal; // empty: the file is read
    };
    // The root and the array count towards both bounds. 9,998 elements plus these two make exactly
    // 10,000 containers and are accepted, while one more is refused. In the same way 999,998
    // strings reach 1,000,000 entries.
    const Case cases[] = {
        {"28 MB of empty dictionaries", [&] { return inArray("<dict/>", 2'800'000); },
         "more than 10000 dictionaries and arrays"},
        {"10,000 dictionaries and arrays", [&] { return inArray("<dict/>", 9'998); }, ""},
        {"10,001 dictionaries and arrays", [&] { return inArray("<array/>", 9'999); },
         "more than 10000 dictionaries and arrays"},
        {"1,000,000 entries", [&] { return inArray("<string>x</string>", 999'998); }, ""},
        {"1,000,001 entries", [&] { return inArray("<true/>", 999'999); }, "more than 1000000 entries"},
        {"999,999 distinct keys", [&] { return distinctKeys(999'999); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The temporary bytes are freed at the end of this statement, before the child starts.
        writeBytes(path, c.bytes());
        const QString refusal = QString::fromLatin1(c.refusal);
        // The exit code is how the child reports its result: 0 as expected, 1 for an error on a
        // file that should load, 2 for a missing or different refusal.
        const auto outcome = testsupport::RunInChild([&]() {
            plist file{item};
            if (refusal.isEmpty())
                return file.error ? 1 : 0;
            return file.error && file.errorMessage.contains(refusal) ? 0 : 2;
        }, testsupport::RunawayGuardBytes());
        EXPECT_TRUE(outcome.exited) << "signal " << outcome.signal;
        EXPECT_EQ(outcome.exitCode, 0);
        // AddressSanitizer adds memory of its own, so the bound is checked only in builds without
        // it.
        if (!testsupport::AddressSanitizerBuild()) {
            EXPECT_LT(outcome.peakKiB, 256 * 1024) << "peak " << outcome.peakKiB << " KiB";
        }
        std::cout << c.what << ": peak " << outcome.peakKiB << " KiB\n";
    }
}

// Random damage (cuts, stray brackets, swapped lines) must never crash a load, a read of every key or a save.
TEST_F(PlistFile, RandomDamageNeverCrashes)
{
    const QByteArray good = readBytes(kData + "store_written.plist") + readBytes(kData + "plistutil.plist");
    const char* noise[] = {"<", ">", "><", "</dict>", "<dict>", "<array>", "</string>", "<key>", "\r", "&", "\t"};
    // A fixed seed makes each run produce the same damage, so a failing round can be repeated.
    quint32 seed = 12345;
    auto next = [&seed](quint32 bound) {
        seed = seed * 1103515245u + 12345u;
        // The lowest bits of such a generator repeat after a few steps. Dropping eight of them
        // keeps small bounds like 3 from giving a short cycle.
        return (seed >> 8) % bound;
    };
    for (int round = 0; round < 200; ++round) {
        QByteArray bytes = good;
        // One to six edits, each of which inserts a piece of markup, removes up to 39 bytes or
        // cuts off the end.
        for (int edits = 1 + next(6); edits > 0; --edits) {
            const qsizetype at = next(static_cast<quint32>(bytes.size()));
            switch (next(3)) {
            case 0:
                bytes.insert(at, noise[next(std::size(noise))]);
                break;
            case 1:
                bytes.remove(at, next(40));
                break;
            default:
                bytes.truncate(at + 1);
                break;
            }
        }
        writeBytes(path, bytes);
        plist file{item};
        // A named std::function, because the lambda has to call itself for nested containers.
        std::function<void(plistDict&)> readAll = [&](plistDict& node) {
            for (int i = 0; i < node.count(); ++i) {
                const QString key = node.KeyAt(i);
                const QString type = node.GetType(key);
                if (type == "dict" || type == "array")
                    readAll(*node.child(key));
                else
                    node.GetValue(key), node.GetInteger(key), node.GetDate(key), node.GetBoolean(key);
            }
        };
        readAll(*file.root);
        file.Save();
        // The save may have written an odd tree, and loading that must not crash either. The round
        // has no expectations; getting through it is the test.
        plist again{item};
    }
}

// The entries before the cut stay readable although the load reports an error. The cut lies after
// the calendar dicts, so their second row is complete.
TEST_F(PlistFile, TruncatedFileKeepsWhatWasRead)
{
    const QByteArray good = readBytes(kData + "store_written.plist");
    writeBytes(path, good.left(good.indexOf("<key>ConfigNumber")));
    plist file{item};
    EXPECT_TRUE(file.error);
    EXPECT_EQ(file.root->child("CalendarFile")->GetString("2"), "Work & Play.ics");
}

// Lines that are not recognised are kept as if they were opening lines. The save writes them back
// and adds the closing tags after them.
TEST_F(PlistFile, NotAPlistKeepsItsLinesOnSave)
{
    writeBytes(path, "just text\n");
    plist file{item};
    EXPECT_EQ(file.errorMessage, "Not a plist file");
    file.Save();
    EXPECT_EQ(readBytes(path), "just text\n</dict>\n</plist>\n");
}

TEST_F(PlistFile, FailedWriteLeavesTheOldFileWhole)
{
    const QByteArray before = readBytes(kData + "store_written.plist");
    writeBytes(path, before);
    plist file{item};
    file.root->SetInteger("UploadTime", 99);
    // Makes the save fail for this target only, standing in for a write error that is hard to
    // produce on a real disk.
    platform::AtomicSave::setFailureHookForTests([&](const QString& target) { return target == path; });
    file.Save();
    EXPECT_TRUE(file.error);
    EXPECT_TRUE(file.errorMessage.startsWith("Could not save file " + path + ": "));
    EXPECT_EQ(readBytes(path), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Orrimo 2.plist"}); // no stray temporary

    // The changed value is still in the tree after the failed save, so a second attempt needs
    // nothing but the cause removed.
    platform::AtomicSave::setFailureHookForTests({});
    file.Save();
    EXPECT_EQ(plist(item).root->GetInteger("UploadTime"), 99);
}

TEST_F(PlistFile, SaveSetsMode0600AndReportsAnUnwritablePlace)
{
    writeBytes(path, readBytes(kData + "store_written.plist"));
    // Gives the file mode 0604, so the check below shows that a save narrows an existing file's
    // permissions too and does not carry them over.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    plist file{item};
    file.Save();
    EXPECT_EQ(modeOf(path), 0600);

    // The folder does not exist. A save does not create it and reports the failure instead.
    plist nowhere{platform::FolderItem(dir.path() + "/missing folder/x.plist")};
    nowhere.Save();
    EXPECT_EQ(nowhere.errorMessage, "Could not open file for saving");
}

// A binary file is converted to an XML copy in the conversion folder and read from there. A save
// puts the binary form back at the original path, and the copy stays until Cleanup.
TEST_F(PlistFile, BinaryFileIsConvertedAndWrittenBack)
{
    ASSERT_TRUE(QFile::copy(kData + "sample.bplist", path));
    const QString copyPath = plist::conversionFolder(nullptr) + "/Orrimo 2.plist temp";
    // A copy left from an earlier run must be overwritten, not read.
    writeBytes(copyPath, "stale");

    plist file{item};
    ASSERT_FALSE(file.error) << file.errorMessage.toStdString();
    EXPECT_TRUE(file.isBinary);
    // The object keeps both places: the original that the user named, and the copy as the path for
    // saving the XML text.
    EXPECT_EQ(file.org, item);
    EXPECT_EQ(file.savePath.path(), copyPath);
    EXPECT_TRUE(readBytes(copyPath).startsWith("<?xml"));
    EXPECT_EQ(file.root->child("Password")->GetString("1"), "p&ss<w>rd");

    file.root->child("Password")->SetString("1", "new & <secret>");
    file.Save();
    ASSERT_FALSE(file.error) << file.errorMessage.toStdString();
    EXPECT_TRUE(readBytes(path).startsWith("bplist"));
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_TRUE(QFile::exists(copyPath));
    file.Cleanup();
    EXPECT_FALSE(QFile::exists(copyPath));

    // A fresh load proves that the change went into the binary file itself and that values not
    // touched survived both conversions.
    plist again{item};
    EXPECT_TRUE(again.isBinary);
    EXPECT_EQ(again.root->child("Password")->GetString("1"), "new & <secret>");
    EXPECT_EQ(again.root->GetData("Blob"), "aGVsbG8gd29ybGQ=");
    EXPECT_EQ(again.root->child("Servers")->index(1)->GetInteger("Port"), 21);
}

// Without a conversion there is no copy to delete, and Cleanup must not take the user's own file
// for one.
TEST_F(PlistFile, CleanupOfAnXmlFileDeletesNothing)
{
    writeBytes(path, readBytes(kData + "store_written.plist"));
    plist file{item};
    file.Cleanup();
    EXPECT_TRUE(QFile::exists(path));
}

// What has the file's name but is not a regular file is refused at once, never waited on nor read: a FIFO (whose
// ordinary open waits for a writer for ever), a device (/dev/zero would hand out one endless line), a folder.
TEST_F(PlistFile, WhatIsNotARegularFileIsRefusedWithoutWaiting)
{
    struct Case
    {
        const char* what;
        std::function<void()> make;
        const char* reason;
    };
    // Declared outside the table because the first row creates it and the checks after the load
    // still need it.
    std::unique_ptr<testsupport::FifoWatchdog> fifo;
    const Case cases[] = {
        {"FIFO", [&] { fifo = std::make_unique<testsupport::FifoWatchdog>(path); }, "(a FIFO)"},
        {"device", [&] { ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(path).constData()), 0); }, "(a device)"},
        {"folder", [&] { ASSERT_TRUE(QDir().mkdir(path)); }, "(a folder)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const QString expected = "Could not open file for reading: " + path + ": not a regular file " + c.reason;
        // Run in a child so that a load which reads the device endlessly ends there and not in the
        // test process.
        const auto outcome = testsupport::RunInChild(
            [&] {
                plist file{item};
                return file.error && file.errorMessage == expected ? 0 : 2;
            },
            testsupport::RunawayGuardBytes());
        EXPECT_TRUE(outcome.exited) << "signal " << outcome.signal;
        EXPECT_EQ(outcome.exitCode, 0);
        // Set only in the first row. The exit code alone would not reveal a load that first waited
        // and was then let go.
        if (fifo) {
            EXPECT_FALSE(fifo->releasedAReader()) << "the load waited on the FIFO";
        }
        fifo.reset();
        // A folder needs rmdir. For the device row only the symbolic link is removed, so the path
        // is free for the next row.
        QFileInfo(path).isDir() ? QDir().rmdir(path) : QFile::remove(path);
    }
}

// A file larger than 64 MiB is damaged: it is refused from its size before a byte of it is read, whatever its text
// (here one long line), so that the refusal holds little memory. A file of 64 MiB is read, its one-line value held
// once, within the same bound.
TEST_F(PlistFile, FilesLargerThan64MiBAreRefusedAndLongLinesReadWithinBoundedMemory)
{
    const QByteArray head = "<plist>\n<dict>\n\t<key>a</key>\n\t<string>";
    const QByteArray tail = "</string>\n</dict>\n</plist>\n";
    const qint64 kLimit = qint64(64) << 20;
    const struct
    {
        qint64 size;
        bool refused;
    } cases[] = {{400'000'000, true}, {kLimit + 1, true}, {kLimit, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // A sparse file: the string's bytes between head and tail are zeros that take no room on disk.
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(f.write(head), head.size());
            // Seeking past the end and writing there leaves a hole that reads as zeros. The tail
            // is placed so that the file ends exactly at the wanted size.
            ASSERT_TRUE(f.seek(c.size - tail.size()));
            ASSERT_EQ(f.write(tail), tail.size());
        }
        ASSERT_EQ(QFileInfo(path).size(), c.size);
        const QString expected = QStringLiteral("The property list %1 is larger than 64 MiB").arg(path);
        const bool refused = c.refused;
        // The zeros count as characters of the value. At the limit, 38 bytes of head and 27 of
        // tail leave 67,108,799. As a QString that is nearly 128 MiB, so two copies would all but
        // use up the 256 MiB.
        const qsizetype valueLength = qsizetype(c.size - head.size() - tail.size());
        const auto outcome = testsupport::RunInChild(
            [&] {
                plist file{item};
                if (refused)
                    return file.error && file.errorMessage == expected ? 0 : 2;
                return !file.error && file.root->GetValue(QStringLiteral("a")).size() == valueLength ? 0 : 3;
            },
            testsupport::RunawayGuardBytes());
        EXPECT_TRUE(outcome.exited) << "signal " << outcome.signal;
        EXPECT_EQ(outcome.exitCode, 0);
        if (!testsupport::AddressSanitizerBuild()) {
            EXPECT_LT(outcome.peakKiB, 256 * 1024) << "peak " << outcome.peakKiB << " KiB";
        }
        std::cout << c.size << " bytes: peak " << outcome.peakKiB << " KiB\n";
    }
}

// The preferences file may be a symbolic link into a folder of dotfiles: saves, of the XML and of the binary form,
// update the file the link names and keep the link. A file the user may not write is never replaced.
TEST_F(PlistFile, SavesGoThroughALinkAndNeverOverAReadOnlyFile)
{
    // Both forms run through the same steps because their saves differ: one writes the XML text
    // directly, the other converts its copy back.
    for (const bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "XML");
        QTemporaryDir dotfiles;
        const QString target = dotfiles.path() + "/Orrimo 2.plist";
        writeBytes(target, readBytes(kData + (binary ? "sample.bplist" : "store_written.plist")));
        // Removes the link left by the first round, as symlink fails if the name exists. The
        // target itself lies in a folder of its own for each round.
        QFile::remove(path);
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);

        plist file{item};
        ASSERT_FALSE(file.error) << file.errorMessage.toStdString();
        file.root->SetString("Marker", "first");
        file.Save();
        ASSERT_FALSE(file.error) << file.errorMessage.toStdString();
        // Renaming a new file over the link would replace the link and leave the target old, so
        // the save has to resolve it first.
        EXPECT_TRUE(QFileInfo(path).isSymLink());
        EXPECT_EQ(readBytes(target).startsWith("bplist"), binary);
        // Loaded by the target's own path, without the link, to show where the data went.
        EXPECT_EQ(plist(platform::FolderItem(target)).root->GetString("Marker"), "first");

        // Mode 0440. Replacing a file by a rename needs write access to the folder only, so a save
        // has to check the file's own permission to respect this.
        ASSERT_TRUE(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        const QByteArray before = readBytes(target);
        file.root->SetString("Marker", "second");
        file.Save();
        EXPECT_TRUE(file.error);
        EXPECT_EQ(file.errorMessage, binary
                                         ? "Could not save the binary property list " + path + ": the file is read-only"
                                         : QString("Could not open file for saving"));
        EXPECT_EQ(readBytes(target), before);
        EXPECT_EQ(modeOf(target), 0440);
        EXPECT_TRUE(QFileInfo(path).isSymLink());
        // Deletes the converted copy of the binary round; in the XML round it has nothing to
        // delete.
        file.Cleanup();
    }
}

} // namespace
