// PrefsMover's button against a temporary HOME: what is on disk afterwards, whether the program quits, and what
// the message line says.
#include "platform/files/user_folders.h"
#include "support/fifo_watchdog.h"
#include "tools/prefsmover/window1.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

const QByteArray kPrefs = "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict><key>ConfigNumber</key>"
                          "<integer>1</integer></dict></plist>\n";
// Differs from kPrefs, so a Desktop file that was overwritten shows up when its bytes are
// compared.
const QByteArray kOlderCopy = "an earlier move\n";

QString prefsPath()
{
    return platform::SpecialFolder::PreferencesFile().path();
}

QString desktopPath()
{
    return platform::SpecialFolder::Desktop().Child(QStringLiteral("Orrimo 2.plist")).path();
}

// Where the dangling link on the Desktop points: a name in the temporary home that nothing creates.
QString linkTarget()
{
    return platform::SpecialFolder::Home().path() + QStringLiteral("/no such target");
}

// The mode is set by chmod after the write, so the umask cannot narrow it. A failed ASSERT leaves
// only this helper; the calling test records the failure and goes on.
void writeFile(const QString& path, const QByteArray& bytes, int mode = 0644)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    ::chmod(QFile::encodeName(path).constData(), mode);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

class PrefsMoverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QFile::remove(prefsPath());
        QFile::remove(desktopPath());
        // Pressing the button must not end the test program, so quitting is only counted.
        window.quit = [this] { ++quits; };
        window.show();
    }
    void TearDown() override
    {
        // Exists only if a move wrote through the link; removed so that it cannot fail a later
        // test.
        QFile::remove(linkTarget());
        QFile::remove(prefsPath());
        QFile::remove(desktopPath());
    }

    QString message() const { return window.findChild<QLabel*>(QStringLiteral("StaticText4"))->text(); }
    QStringList desktopEntries() const
    {
        // Hidden brings in dot-named leftovers, and System brings in what a plain listing omits,
        // such as dangling links and FIFOs.
        return QDir(platform::SpecialFolder::Desktop().path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    prefsmover::Window1 window;
    int quits = 0;
};

struct Case
{
    const char* name;
    bool prefsExists;
    const char* onDesktop; // "file", "link" (a dangling symbolic link) or ""
    QByteArray prefsAfter;
    QByteArray desktopAfter;
    bool quits;
};

// Quitting goes with an empty message and staying open with a "Not moved: " one. With an older
// copy on the Desktop, both files keep their bytes, quits stays 0 and the window stays visible;
// with no preferences file there is nothing to move, and it quits once.
TEST_F(PrefsMoverTest, MovesOnlyOntoAFreeNameAndQuitsUnlessTheFileStayed)
{
    const Case cases[] = {
        {"moved", true, "", "<none>", kPrefs, true},
        {"no preferences file", false, "", "<none>", "<none>", true},
        {"the Desktop already holds one", true, "file", kPrefs, kOlderCopy, false},
        {"a dangling link holds the name", true, "link", kPrefs, "<none>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one window and one home, so the last case's files and count are cleared.
        // Removing a link deletes the link itself, not its target.
        QFile::remove(prefsPath());
        QFile::remove(desktopPath());
        quits = 0;
        if (c.prefsExists)
            writeFile(prefsPath(), kPrefs);
        if (QByteArray(c.onDesktop) == "file")
            writeFile(desktopPath(), kOlderCopy);
        if (QByteArray(c.onDesktop) == "link")
            ASSERT_TRUE(QFile::link(linkTarget(), desktopPath()));
        window.PushButton1_Action();

        EXPECT_EQ(readFile(prefsPath()), c.prefsAfter);
        EXPECT_EQ(readFile(desktopPath()), c.desktopAfter);
        EXPECT_FALSE(QFileInfo::exists(linkTarget())) << "the copy was written through a link";
        EXPECT_EQ(quits, c.quits ? 1 : 0);
        if (c.quits) {
            EXPECT_TRUE(message().isEmpty());
        } else {
            EXPECT_TRUE(message().startsWith(QStringLiteral("Not moved: "))) << message().toStdString();
            EXPECT_TRUE(window.isVisible());
        }
        // No temporary file is left beside the Desktop's copy.
        for (const QString& entry : desktopEntries())
            EXPECT_EQ(entry, QStringLiteral("Orrimo 2.plist"));
    }
}

// What is not a regular file at the preferences path (a FIFO, a device, a folder) is never opened: the tool says
// it cannot move it, and leaves it and the Desktop as they were. So does a preferences lock that cannot be taken.
TEST_F(PrefsMoverTest, SaysItCannotMoveWhatIsNotARegularFileOrWithoutTheLock)
{
    const QByteArray lockPath = QFile::encodeName(prefsPath() + QStringLiteral(".lock"));
    // Declared outside the loop so that the watchdog outlives make() and is still there during the
    // press; null in the cases without a FIFO at the preferences path.
    std::unique_ptr<testsupport::FifoWatchdog> fifo;
    const struct
    {
        const char* what;
        // An ASSERT that fails inside one of these ends only the lambda. The device case needs the
        // right to create device nodes, which Linux does not give an ordinary user.
        std::function<void()> make;
        const char* message;
    } cases[] = {
        {"FIFO", [&] { fifo = std::make_unique<testsupport::FifoWatchdog>(prefsPath()); },
         "Not moved: it is not a regular file (a FIFO)"},
        {"device",
         [] { ASSERT_EQ(::mknod(QFile::encodeName(prefsPath()).constData(), S_IFCHR | 0600, makedev(1, 5)), 0); },
         "Not moved: it is not a regular file (a device)"},
        {"folder", [] { ASSERT_TRUE(QDir().mkdir(prefsPath())); }, "Not moved: it is not a regular file (a folder)"},
        {"lock file a FIFO",
         [&] {
             // The preferences file is a regular one here, so only the lock can be the reason for
             // the refusal.
             writeFile(prefsPath(), kPrefs);
             ASSERT_EQ(::mkfifo(lockPath.constData(), 0600), 0);
         },
         "Not moved: the lock file is not a regular file (a FIFO)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        quits = 0;
        c.make();
        const QFileInfo before(prefsPath());
        window.PushButton1_Action();
        EXPECT_EQ(message(), QString::fromLatin1(c.message));
        EXPECT_EQ(quits, 0);
        EXPECT_EQ(desktopEntries(), QStringList());
        const QFileInfo after(prefsPath());
        EXPECT_TRUE(after.exists());
        EXPECT_EQ(after.isFile(), before.isFile());
        if (fifo) {
            EXPECT_FALSE(fifo->releasedAReader()) << "the tool waited on the FIFO";
        }
        fifo.reset();
        // QFile::remove does not delete a folder, hence the rmdir. The path must be free again, or
        // the next case's mknod or mkdir fails because the name exists.
        QFileInfo(prefsPath()).isDir() ? QDir().rmdir(prefsPath()) : QFile::remove(prefsPath());
        QFile::remove(QFile::decodeName(lockPath));
    }
}

// The original is 0644, so a copy that took over its mode would show 0644 instead of 0600.
TEST_F(PrefsMoverTest, TheCopyIsPrivateWhateverTheOriginalsMode)
{
    writeFile(prefsPath(), kPrefs, 0644);
    window.PushButton1_Action();
    ASSERT_EQ(readFile(desktopPath()), kPrefs);
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(desktopPath()).constData(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Both presses go to the same window, so a refusal must leave nothing behind that blocks the next
// try: quits is 0 after the first press and 1 after the second.
TEST_F(PrefsMoverTest, AFailedMoveCanBeRetriedOnceTheDesktopIsFree)
{
    writeFile(prefsPath(), kPrefs);
    writeFile(desktopPath(), kOlderCopy);
    window.PushButton1_Action();
    ASSERT_EQ(quits, 0);
    QFile::remove(desktopPath());
    window.PushButton1_Action();
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(readFile(desktopPath()), kPrefs);
    EXPECT_FALSE(QFileInfo::exists(prefsPath()));
}

TEST_F(PrefsMoverTest, ReturnAndEnterPressTheButton)
{
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(int(key));
        quits = 0;
        // The move for the first key used up the preferences file and took the Desktop name, so
        // both are put back for the second.
        writeFile(prefsPath(), kPrefs);
        QFile::remove(desktopPath());
        // The key goes to the window, not to the button, so the window itself has to turn it into
        // a press.
        QTest::keyClick(&window, key);
        EXPECT_EQ(quits, 1);
        // The quit count alone would not prove a move, as the tool also quits when there is no
        // preferences file.
        EXPECT_EQ(readFile(desktopPath()), kPrefs);
    }
}

} // namespace
