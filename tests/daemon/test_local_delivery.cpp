// Local mode's copy into a folder: the published file's mode, links at its name, and failures that leave the
// published file as it was.
#include "daemon/local_delivery.h"
#include "daemon_fixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace daemontest;
using orrimo::daemon::CopyIntoLocalFolder;

namespace {

class LocalDeliveryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_umask = ::umask(022);
        source = dir.path() + QStringLiteral("/copies/Work.ics");
        writeBytes(source, "BEGIN:VCALENDAR\nEND:VCALENDAR\n");
        ::chmod(QFile::encodeName(source).constData(), 0600);
        site = dir.path() + QStringLiteral("/site");
        QDir().mkpath(site);
        target = site + QStringLiteral("/Work.ics");
    }
    void TearDown() override { ::umask(m_umask); }

    QTemporaryDir dir;
    QString source, site, target;

private:
    mode_t m_umask = 022;
};

TEST_F(LocalDeliveryTest, PublishedFileModes)
{
    const struct
    {
        const char* name;
        mode_t umask;
        int existingMode; // -1: no published file yet
        int expected;
    } cases[] = {{"new file", 022, -1, 0644},
                 {"new file, strict umask", 077, -1, 0600},
                 {"new file, group umask", 027, -1, 0640},
                 {"replaced file keeps its mode", 022, 0664, 0664},
                 {"replaced private file stays private", 022, 0600, 0600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(target);
        if (c.existingMode >= 0) {
            writeBytes(target, "old");
            ::chmod(QFile::encodeName(target).constData(), mode_t(c.existingMode));
        }
        ::umask(c.umask);
        QString error;
        ASSERT_TRUE(CopyIntoLocalFolder(source, site, &error)) << error.toStdString();
        ::umask(022);
        EXPECT_EQ(unixMode(target), c.expected);
        EXPECT_EQ(readBytes(target), readBytes(source));
    }
    EXPECT_EQ(QDir(site).entryList(QDir::Files | QDir::Hidden).size(), 1); // no temporary file left
}

// A link at the published name is replaced by the file; what it pointed to is not written.
TEST_F(LocalDeliveryTest, LinkAtTheNameIsReplacedNotFollowed)
{
    const QString elsewhere = dir.path() + QStringLiteral("/precious.txt");
    writeBytes(elsewhere, "keep me");
    ASSERT_TRUE(QFile::link(elsewhere, target));
    ASSERT_TRUE(CopyIntoLocalFolder(source, site));
    EXPECT_FALSE(QFileInfo(target).isSymLink());
    EXPECT_EQ(readBytes(target), readBytes(source));
    EXPECT_EQ(readBytes(elsewhere), QByteArray("keep me"));
    EXPECT_EQ(unixMode(target), 0644);
}

TEST_F(LocalDeliveryTest, FailuresLeaveThePublishedFile)
{
    writeBytes(target, "published");
    QString error;
    EXPECT_FALSE(CopyIntoLocalFolder(dir.path() + QStringLiteral("/copies/Missing.ics"), site, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readBytes(target), QByteArray("published"));

    EXPECT_FALSE(CopyIntoLocalFolder(source, dir.path() + QStringLiteral("/no such folder"), &error));

    QFile::remove(target);
    QDir().mkpath(target); // a folder has the calendar's name
    EXPECT_FALSE(CopyIntoLocalFolder(source, site, &error));
    EXPECT_TRUE(QFileInfo(target).isDir());

    // A folder the daemon cannot write into (root ignores modes, so only when not root).
    if (::geteuid() != 0) {
        const QString locked = dir.path() + QStringLiteral("/locked");
        QDir().mkpath(locked);
        writeBytes(locked + QStringLiteral("/Work.ics"), "published");
        ::chmod(QFile::encodeName(locked).constData(), 0500);
        EXPECT_FALSE(CopyIntoLocalFolder(source, locked, &error));
        EXPECT_EQ(readBytes(locked + QStringLiteral("/Work.ics")), QByteArray("published"));
        ::chmod(QFile::encodeName(locked).constData(), 0700);
    }
}

} // namespace
