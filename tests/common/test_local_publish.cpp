// Publishing an upload copy into a Local-mode folder: the published file is readable by the web server (the mode
// of the file it replaces, or 0644 less the umask), a symbolic link at its name is replaced by the file without
// its target being written, the calendar itself is never the target, a failure leaves the target as it was, and
// the copy streams whatever its size.
#include "common/local_publish.h"
#include "platform/files/atomic_save.h"
#include "support/child_process.h"
#include "support/qt_printers.h"
#include "support/umask_scope.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString& path, const QByteArray& data, mode_t mode)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(data), data.size());
    f.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

struct Stat
{
    bool exists = false;
    bool link = false;
    bool regular = false;
    mode_t mode = 0;
};

Stat lstatOf(const QString& path)
{
    struct stat st;
    Stat out;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return out;
    out.exists = true;
    out.link = S_ISLNK(st.st_mode);
    out.regular = S_ISREG(st.st_mode);
    out.mode = st.st_mode & 07777;
    return out;
}

} // namespace

TEST(LocalPublish, PublishedFileIsReadableByOthersAndReplacesLinksNotTheirTargets)
{
    enum class Before { Nothing, File, LinkToFile, DanglingLink };
    struct Case
    {
        const char* name;
        Before before;
        mode_t oldMode; // of the file that was there (or that the link points to)
        mode_t umask;
        mode_t expected;
    };
    const Case cases[] = {
        {"new file, umask 022", Before::Nothing, 0, 022, 0644},
        {"new file, umask 027", Before::Nothing, 0, 027, 0640},
        {"replaces a 0644 file", Before::File, 0644, 077, 0644},
        {"replaces a 0640 file", Before::File, 0640, 022, 0640},
        {"replaces a 0600 file", Before::File, 0600, 022, 0600},
        {"replaces a link to a file", Before::LinkToFile, 0600, 022, 0644},
        {"replaces a dangling link", Before::DanglingLink, 0, 022, 0644},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(QDir(dir.path()).mkpath("private") && QDir(dir.path()).mkpath("www cal"));
        const QString copy = dir.filePath("private/Work.ics");
        writeFile(copy, "BEGIN:VCALENDAR\nEND:VCALENDAR\n", 0600);
        const QString target = dir.filePath("www cal/Work.ics");
        const QString elsewhere = dir.filePath("elsewhere.ics");
        if (c.before == Before::File)
            writeFile(target, "old", c.oldMode);
        if (c.before == Before::LinkToFile) {
            writeFile(elsewhere, "not mine", c.oldMode);
            ASSERT_TRUE(QFile::link(elsewhere, target));
        }
        if (c.before == Before::DanglingLink) {
            ASSERT_TRUE(QFile::link(dir.filePath("nowhere.ics"), target));
        }

        UploadCopyResult r;
        {
            testsupport::UmaskScope mask(c.umask);
            r = PublishIntoFolder(copy, dir.filePath("www cal") + QLatin1Char('/'));
        }
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.path, target);
        const Stat st = lstatOf(target);
        EXPECT_TRUE(st.regular);
        EXPECT_EQ(st.mode, c.expected);
        EXPECT_EQ(readAll(target), QByteArray("BEGIN:VCALENDAR\nEND:VCALENDAR\n"));
        if (c.before == Before::LinkToFile) {
            EXPECT_EQ(readAll(elsewhere), QByteArray("not mine"));
            EXPECT_EQ(lstatOf(elsewhere).mode, c.oldMode);
        }
        EXPECT_FALSE(QFile::exists(dir.filePath("nowhere.ics")));
        // Nothing is left behind but the published file.
        EXPECT_EQ(QDir(dir.filePath("www cal")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList({"Work.ics"}));
        EXPECT_EQ(lstatOf(copy).mode, mode_t(0600));
    }
}

TEST(LocalPublish, FailuresLeaveTheTargetAlone)
{
    struct Case
    {
        const char* name;
        const char* folder; // relative to the temporary folder
        bool folderInTheWay;
        bool copyMissing;
        const char* textPart;
    };
    const Case cases[] = {
        {"folder missing", "no such folder", false, false, "does not exist"},
        {"a folder in the way of the target", "www", true, false, "folder is in the way"},
        {"the copy is gone", "www", false, true, "Cannot open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(QDir(dir.path()).mkpath("www"));
        const QString copy = dir.filePath("Work.ics");
        if (!c.copyMissing)
            writeFile(copy, "new", 0600);
        if (c.folderInTheWay) {
            ASSERT_TRUE(QDir(dir.path()).mkpath("www/Work.ics/inside"));
        } else {
            writeFile(dir.filePath("www/Work.ics"), "old", 0644);
        }

        const UploadCopyResult r = PublishIntoFolder(copy, dir.filePath(QString::fromLatin1(c.folder)));
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.contains(QString::fromLatin1(c.textPart))) << r.error.toStdString();
        if (c.folderInTheWay) {
            EXPECT_TRUE(QFileInfo::exists(dir.filePath("www/Work.ics/inside")));
        } else {
            EXPECT_EQ(readAll(dir.filePath("www/Work.ics")), QByteArray("old"));
        }
        EXPECT_EQ(QDir(dir.filePath("www")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList({"Work.ics"}));
    }
}

// Publishing into the folder that holds the calendar under the calendar's own name would rewrite the user's file
// (and change its time, so that it is published again and again): the copy fails and the calendar stays as it
// was, byte for byte and with its time. The same for a target that is the file being copied.
TEST(LocalPublish, NeverWritesOntoTheCalendarOrTheFileBeingCopied)
{
    enum class Place { CalendarFolder, LinkToCalendarFolder, HardLink, CalendarNamedByALink, CopyFolder, LinkAtTarget };
    struct Case
    {
        const char* name;
        Place place;
        const char* error; // empty: the copy is published
    };
    const Case cases[] = {
        {"the folder holding the calendar", Place::CalendarFolder, "The destination is the calendar itself"},
        {"that folder through a link", Place::LinkToCalendarFolder, "The destination is the calendar itself"},
        {"a hard link to the calendar", Place::HardLink, "The destination is the calendar itself"},
        {"the calendar named through a link", Place::CalendarNamedByALink, "The destination is the calendar itself"},
        {"the folder of the copy", Place::CopyFolder, "The destination is the file being copied"},
        {"a link to the calendar at the target's name", Place::LinkAtTarget, ""},
    };
    const QByteArray calendarText = "BEGIN:VCALENDAR\r\nSUMMARY:mine\r\nEND:VCALENDAR\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(QDir(dir.path()).mkpath("Calendars") && QDir(dir.path()).mkpath("private") &&
                    QDir(dir.path()).mkpath("www"));
        const QString calendar = dir.filePath("Calendars/Work.ics");
        writeFile(calendar, calendarText, 0644);
        const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(calendar).constData(), old, 0), 0);
        const QString copy = dir.filePath("private/Work.ics");
        writeFile(copy, "BEGIN:VCALENDAR\nSUMMARY:mine\nEND:VCALENDAR\n", 0600);

        QString folder = dir.filePath("www");
        QString calendarFile = calendar;
        switch (c.place) {
        case Place::CalendarFolder:
            folder = dir.filePath("Calendars");
            break;
        case Place::LinkToCalendarFolder:
            folder = dir.filePath("calendar link");
            ASSERT_TRUE(QFile::link(dir.filePath("Calendars"), folder));
            break;
        case Place::HardLink:
            ASSERT_EQ(::link(QFile::encodeName(calendar).constData(),
                             QFile::encodeName(dir.filePath("www/Work.ics")).constData()),
                      0);
            break;
        case Place::CalendarNamedByALink:
            folder = dir.filePath("Calendars");
            calendarFile = dir.filePath("alias.ics");
            ASSERT_TRUE(QFile::link(calendar, calendarFile));
            break;
        case Place::CopyFolder:
            folder = dir.filePath("private");
            break;
        case Place::LinkAtTarget:
            ASSERT_TRUE(QFile::link(calendar, dir.filePath("www/Work.ics")));
            break;
        }

        const UploadCopyResult r = PublishIntoFolder(copy, folder, calendarFile);
        EXPECT_EQ(r.error, QString::fromLatin1(c.error));
        EXPECT_EQ(r.ok, r.error.isEmpty());
        EXPECT_EQ(readAll(calendar), calendarText);
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(calendar).constData(), &st), 0);
        EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
        EXPECT_EQ(readAll(copy), QByteArray("BEGIN:VCALENDAR\nSUMMARY:mine\nEND:VCALENDAR\n"));
        if (c.place == Place::LinkAtTarget) {
            EXPECT_TRUE(lstatOf(dir.filePath("www/Work.ics")).regular);
        }
    }
}

// The copy streams: a child process whose address space cannot hold the file publishes it whole.
TEST(LocalPublish, CopiesAFileLargerThanTheMemoryItMayUse)
{
    if (testsupport::AddressSanitizerBuild())
        GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit under an address-space limit";
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("private") && QDir(dir.path()).mkpath("www"));
    const QString copy = dir.filePath("private/Big.ics");
    constexpr qint64 kSize = 96LL * 1024 * 1024;
    {
        QFile f(copy);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write("BEGIN:VCALENDAR\n"), 16);
        ASSERT_TRUE(f.resize(kSize - 14));
        ASSERT_TRUE(f.seek(kSize - 14));
        ASSERT_EQ(f.write("END:VCALENDAR\n"), 14);
    }
    const int status = testsupport::RunInChild([&] { return PublishIntoFolder(copy, dir.filePath("www")).ok ? 0 : 1; },
                                               32 * 1024 * 1024)
                           .status();
    EXPECT_EQ(status, 0);
    QFile published(dir.filePath("www/Big.ics"));
    ASSERT_TRUE(published.open(QIODevice::ReadOnly));
    EXPECT_EQ(published.size(), kSize);
    EXPECT_EQ(published.read(16), QByteArray("BEGIN:VCALENDAR\n"));
    ASSERT_TRUE(published.seek(kSize - 14));
    EXPECT_EQ(published.read(14), QByteArray("END:VCALENDAR\n"));
}

// Copies killed before their rename leave ".<name>.orrimo-save-<16 hex digits>" beside the published file; a web
// server serves them. The next copy of that name removes those that are regular files of the user whose lock it can
// take. One another copy is still writing (its lock held), files that only look alike, other names', other users'
// and anything but a regular file stay.
TEST(LocalPublish, NextCopyRemovesLeftOversOfKilledCopiesOfTheSameName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("private") && QDir(dir.path()).mkpath("www"));
    const QString copy = dir.filePath("private/c1.ics");
    writeFile(copy, "BEGIN:VCALENDAR\nEND:VCALENDAR\n", 0600);
    const QString www = dir.filePath("www");
    const QString sixteen = QStringLiteral("0123456789abcdef");
    auto at = [&](const QString& name) { return www + QLatin1Char('/') + name; };

    // A copy killed after writing part of the calendar, as a daemon killed during its pass leaves it, and one
    // left by an older version.
    const auto killed = testsupport::RunInChild([&] {
        platform::AtomicSave save(at("c1.ics"), platform::AtomicSave::kModeOfReplacedFile, 0644,
                                  platform::AtomicSave::Kind::FolderCopy);
        if (!save.open() || !save.write("BEGIN:VCALENDAR\nSUMMARY:half"))
            return 1;
        ::raise(SIGKILL);
        return 2;
    });
    ASSERT_EQ(killed.signal, SIGKILL);
    const QRegularExpression marked("^\\.c1\\.ics\\.orrimo-save-[0-9a-f]{16}$");
    ASSERT_EQ(QDir(www).entryList(QDir::Files | QDir::Hidden).filter(marked).size(), 1);
    writeFile(at(".c1.ics.orrimo-save-" + sixteen), "BEGIN:VCALENDAR\nSUMMARY:older", 0644);

    const QString locked = ".c1.ics.orrimo-save-00000000000000aa";
    writeFile(at(locked), "being written", 0644);
    const int held = ::open(QFile::encodeName(at(locked)).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    const QStringList lookAlikes = {".c1.ics.orrimo-save-0123",
                                    ".c1.ics.orrimo-save-0123456789ABCDEF",
                                    ".c1.ics.orrimo-save-" + sixteen + "0",
                                    ".c2.ics.orrimo-save-" + sixteen,
                                    "c1.ics.orrimo-save-" + sixteen,
                                    ".c1.ics.swp"};
    for (const QString& name : lookAlikes)
        writeFile(at(name), "keep", 0644);
    const QString otherUsers = ".c1.ics.orrimo-save-00000000000000bb";
    writeFile(at(otherUsers), "theirs", 0644);
    const bool chowned = ::chown(QFile::encodeName(at(otherUsers)).constData(), 65534, 65534) == 0;
    const QString folder = ".c1.ics.orrimo-save-00000000000000cc";
    ASSERT_TRUE(QDir(www).mkdir(folder));
    const QString fifo = ".c1.ics.orrimo-save-00000000000000dd";
    ASSERT_EQ(::mkfifo(QFile::encodeName(at(fifo)).constData(), 0644), 0);
    const QString link = ".c1.ics.orrimo-save-00000000000000ee";
    writeFile(dir.filePath("linked.ics"), "linked", 0644);
    ASSERT_TRUE(QFile::link(dir.filePath("linked.ics"), at(link)));

    const UploadCopyResult r = PublishIntoFolder(copy, www);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(readAll(at("c1.ics")), QByteArray("BEGIN:VCALENDAR\nEND:VCALENDAR\n"));
    QStringList expected = lookAlikes;
    expected << "c1.ics" << locked << folder << fifo << link;
    if (chowned) // another user's file; without the right to give it away, it is this user's and goes
        expected << otherUsers;
    expected.sort();
    QStringList entries = QDir(www).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
    entries.sort();
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(readAll(at(locked)), QByteArray("being written"));
    EXPECT_EQ(readAll(dir.filePath("linked.ics")), QByteArray("linked"));

    // Once its writer lets go, the next copy removes it too.
    ::close(held);
    ASSERT_TRUE(PublishIntoFolder(copy, www).ok);
    EXPECT_FALSE(QFileInfo::exists(at(locked)));
}
