// A start of the staged "Daemon Orrimo" that cannot go on ends with status 0 and says why: in the system log whatever
// the preferences' log switch says, and on standard error when the cause is found before the daemon detaches.
#include "end_to_end_fixture.h"
#include "platform/binaryplist/binary_plist.h"
#include "support/full_file_system.h"

#include <QTemporaryFile>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace daemontest;

namespace {

// Sends the standard error of the processes started while it lives to a file of its own.
class StandardErrorCapture
{
public:
    StandardErrorCapture()
    {
        m_file.open();
        m_saved = ::dup(2);
        ::dup2(m_file.handle(), 2);
    }
    ~StandardErrorCapture() { restore(); }
    // What was written so far; standard error is the test's own again.
    QString text()
    {
        restore();
        m_file.seek(0);
        return QString::fromLocal8Bit(m_file.readAll());
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        ::dup2(m_saved, 2);
        ::close(m_saved);
        m_saved = -1;
    }

    QTemporaryFile m_file;
    int m_saved = -1;
};

void makePrefsBinary()
{
    QByteArray binary;
    QString error;
    ASSERT_TRUE(platform::binaryplist::XmlToBinary(readBytes(prefsPath()), &binary, &error)) << qPrintable(error);
    writeBytes(prefsPath(), binary);
}

} // namespace

// The daemon's own folder read-only (its copies and the XML form of a binary preferences file go there): found
// before detaching, so the starter hears why as well as the log; nothing detaches.
TEST_F(EndToEndTest, OwnFolderNotWritableSaysWhyBeforeDetaching)
{
    publishWorkLocally();
    makePrefsBinary();
    const QString own = platform::SpecialFolder::ProgramTemporary(QStringLiteral("Daemon Orrimo")).path();
    testsupport::FullFileSystem disk(own);
    if (!disk.mounted())
        GTEST_SKIP() << qPrintable(disk.skipReason());
    if (!disk.makeReadOnly())
        GTEST_SKIP() << qPrintable(disk.skipReason());

    StandardErrorCapture standardError;
    EXPECT_EQ(daemon.start(log), 0);
    const QString why =
        QStringLiteral("The folder ") + own + QStringLiteral(" cannot be written: Read-only file system");
    EXPECT_EQ(standardError.text(), QStringLiteral("Daemon Orrimo: ") + why + QLatin1Char('\n'));
    EXPECT_TRUE(daemon.daemons().isEmpty());
    if (log.available()) {
        ASSERT_TRUE(waitFor([&] { return !log.lines.isEmpty(); }, 10000));
        EXPECT_EQ(log.lines, QStringList{QStringLiteral("Daemon Orrimo: ") + why});
    }
}
