// The built program, started as the user's window with a soft limit of open files below its hard one (as desktop
// sessions commonly start programs), raises its soft limit to the hard one: a run of many uploads needs a few
// descriptors for each session running at once.
#include "startup_fixture.h"

#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>

using namespace startuptest;

namespace {

// The soft and hard limits of open files of process `pid` ("Max open files  64  4096  files"), or -1 each.
std::pair<qint64, qint64> openFileLimits(qint64 pid)
{
    QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
    if (!limits.open(QIODevice::ReadOnly))
        return {-1, -1};
    static const QRegularExpression line(QStringLiteral("^Max open files\\s+(\\d+)\\s+(\\d+)\\s"),
                                         QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(limits.readAll()));
    if (!match.hasMatch())
        return {-1, -1};
    return {match.captured(1).toLongLong(), match.captured(2).toLongLong()};
}

} // namespace

TEST(OpenFileLimit, TheWindowRaisesItsSoftLimitOfOpenFilesToTheHardOne)
{
    testsupport::TempHome home;
    writePrefs([](plistDict& r) {
        r.SetInteger(QStringLiteral("ConfigNumber"), 1);
        putList(r, QStringLiteral("ConfigName"), {QStringLiteral("Home")});
    });
    struct rlimit own = {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    ASSERT_GT(own.rlim_max, rlim_t(64));
    QProcess window;
    window.setProgram(QStringLiteral(ORRIMO_EXECUTABLE));
    window.setChildProcessModifier([] {
        struct rlimit limit = {};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = 64;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    window.start();
    ASSERT_TRUE(window.waitForStarted(10000));
    const qint64 hard = qint64(own.rlim_max);
    std::pair<qint64, qint64> limits;
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            limits = openFileLimits(window.processId());
            return window.state() != QProcess::Running || limits.first == hard;
        },
        10000));
    EXPECT_EQ(window.state(), QProcess::Running);
    EXPECT_EQ(limits, std::make_pair(hard, hard));
    window.kill();
    window.waitForFinished(10000);
}
