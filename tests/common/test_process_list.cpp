// The process list over recorded "ps -axww" outputs (procps with narrow and wide PID columns, the BSD layout
// with CR line ends), and the forced quit's check against real processes: one whose executable is named
// "Daemon Orrimo" and a decoy that only carries that name in its command line.
#include "common/process_list.h"
#include "support/process_stat.h"
#include "support/qt_printers.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString recorded(const char* file)
{
    QFile f(QStringLiteral(ORRIMO_TEST_DATA_DIR "/common/ps/") + QLatin1String(file));
    if (!f.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "missing fixture " << file;
    return QString::fromUtf8(f.readAll());
}

// Replaces the list's source for one test, counting the reads.
struct RecordedList
{
    int reads = 0;
    explicit RecordedList(const QString& text)
    {
        SetProcessListReader([this, text] {
            ++reads;
            return text;
        });
    }
    ~RecordedList() { SetProcessListReader({}); }
};

} // namespace

TEST(ProcessList, NamesAndIdsOfRecordedLists)
{
    struct Line
    {
        int index;
        QString name;
        int pid;
    };
    struct Case
    {
        const char* file;
        int total;
        QList<Line> lines;
    };
    const QList<Case> cases = {
        {"procps.txt",
         9,
         {{1, "process_api", 1},
          {2, "[kthreadd]", 2},
          {4, "Daemon Orrimo", 812},
          {5, "-bash", 930},     // a login shell's name starts with a minus sign
          {6, "sleep 300", 944}, // no "/" in the command: the terminal "pts/0" must not leak into it
          {7, "site", 951},      // a "/" in the arguments: the text after the last one
          {8, "Orrimo", 1022},   // options cut off
          {9, "ps", 1030}}},
        {"procps_wide_pids.txt",
         4,
         {{1, "init splash", 1}, {2, "Daemon Orrimo", 1048577}, {3, "daemon orrimo", 1048580}, {4, "ps", 4194301}}},
        {"bsd_cr.txt", 4, {{1, "launchd", 1}, {2, "Daemon Orrimo", 388}, {3, "login", 402}, {4, "-bash", 403}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        RecordedList list(recorded(c.file));
        processX p;
        p.initialization();
        EXPECT_EQ(p.totalnumberprocess, c.total);
        EXPECT_EQ(p.processnumber, 0);
        for (const Line& line : c.lines) {
            SCOPED_TRACE(line.index);
            EXPECT_TRUE(p.getprocess(line.index));
            EXPECT_EQ(p.name, line.name);
            EXPECT_EQ(p.processID, line.pid);
        }
        for (int outside : {0, -1, c.total + 1}) {
            p.name = "x";
            EXPECT_FALSE(p.getprocess(outside));
            EXPECT_TRUE(p.name.isEmpty());
            EXPECT_EQ(p.processID, -1);
        }
        EXPECT_EQ(p.processnumber, 0); // getprocess never moves
    }
}

TEST(ProcessList, LineEndsAndEmptyOutput)
{
    struct Case
    {
        const char* name;
        QString text;
        int total;
    };
    const QList<Case> cases = {
        {"LF", "  PID TTY      STAT   TIME COMMAND\n 5 ? S 0:00 a\n 6 ? S 0:00 b\n 7 ? S 0:00 c\n", 3},
        {"CR", "  PID TTY      STAT   TIME COMMAND\r 5 ? S 0:00 a\r 6 ? S 0:00 b\r 7 ? S 0:00 c\r", 3},
        {"CR LF", "  PID TTY      STAT   TIME COMMAND\r\n 5 ? S 0:00 a\r\n 6 ? S 0:00 b\r\n 7 ? S 0:00 c\r\n", 3},
        {"nothing", "", 0},
        {"header without line end", "  PID TTY      STAT   TIME COMMAND", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedList list(c.text);
        processX p;
        p.initialization();
        EXPECT_EQ(p.totalnumberprocess, c.total);
        if (c.total == 3) {
            ASSERT_TRUE(p.getprocess(3));
            EXPECT_EQ(p.name, "c");
            EXPECT_EQ(p.processID, 7);
        }
        EXPECT_EQ(p.findprocess("a"), c.total == 3);
    }
}

TEST(ProcessList, FindIsExactFreshAndFirstMatch)
{
    RecordedList list(recorded("procps_wide_pids.txt") + recorded("procps.txt").section('\n', 4, 4) + "\n");
    processX p;
    ASSERT_TRUE(p.findprocess("Daemon Orrimo"));
    EXPECT_EQ(p.processID, 1048577); // the first of the two daemon lines
    EXPECT_EQ(p.processnumber, 2);
    EXPECT_EQ(list.reads, 1);

    // Case matters: "daemon orrimo" is another program.
    ASSERT_TRUE(p.findprocess("daemon orrimo"));
    EXPECT_EQ(p.processID, 1048580);
    EXPECT_FALSE(p.findprocess("DAEMON ORRIMO"));
    EXPECT_EQ(list.reads, 3); // every search reads the list afresh
    EXPECT_EQ(p.processnumber, 0);
    EXPECT_TRUE(p.name.isEmpty());
    EXPECT_EQ(p.processID, -1);
}

TEST(ProcessList, SteppingCountsPastBothEnds)
{
    RecordedList list("  PID TTY      STAT   TIME COMMAND\n 5 ? S 0:00 a\n 6 ? S 0:00 b\n 7 ? S 0:00 c\n");
    processX p;
    p.getfirstprocess(); // a new object reads the list first
    EXPECT_EQ(list.reads, 1);
    EXPECT_EQ(p.processnumber, 1);
    EXPECT_EQ(p.name, "a");
    p.getfirstprocess(); // a list was read: no second read
    EXPECT_EQ(list.reads, 1);

    EXPECT_TRUE(p.getnextprocess());
    EXPECT_TRUE(p.getnextprocess());
    EXPECT_EQ(p.name, "c");
    EXPECT_FALSE(p.getnextprocess());
    EXPECT_EQ(p.processnumber, 4);
    EXPECT_TRUE(p.getpreviousprocess());
    EXPECT_EQ(p.name, "c");
    EXPECT_FALSE(p.getnextprocess());
    EXPECT_FALSE(p.getnextprocess());
    EXPECT_FALSE(p.getpreviousprocess()); // still past the end
    EXPECT_EQ(p.processnumber, 4);

    processX q;
    EXPECT_FALSE(q.getpreviousprocess()); // reads, then steps to 0
    EXPECT_EQ(q.processnumber, -1);
    EXPECT_EQ(list.reads, 2);
}

TEST(ProcessList, TheRealListShowsThisProcess)
{
    processX p;
    p.initialization();
    ASSERT_GT(p.totalnumberprocess, 0) << p.rett.toStdString();
    bool found = false;
    for (int i = 1; i <= p.totalnumberprocess && !found; ++i)
        found = p.getprocess(i) && p.processID == QCoreApplication::applicationPid();
    EXPECT_TRUE(found);
}

// The forced quit signals only our own daemon: a process whose executable is named "Daemon Orrimo". A decoy
// whose command line ends in "/Daemon Orrimo" (sleep started with that argv[0]) is listed under that name but
// is never signalled; nor are pids 0, 1 and -1.
TEST(ProcessList, ForcedQuitOnlyOfOurOwnDaemon)
{
    QTemporaryDir dir(QDir::tempPath() + "/orrimo process list XXXXXX");
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + "/Orrimo.app/Daemon Orrimo";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString fake = folder + "/Daemon Orrimo";
    ASSERT_TRUE(QFile::copy("/bin/sleep", fake));
    QFile::setPermissions(fake, QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner);

    QProcess decoy;
    // "--" ends sleep's options, and the name is cut before it, as before any option.
    decoy.start("/bin/bash", {"-c", "exec -a \"$0\" sleep -- 300", dir.path() + "/decoy/Daemon Orrimo"});
    ASSERT_TRUE(decoy.waitForStarted());
    QProcess daemon;
    daemon.start(fake, {"300"}); // listed below as started without arguments, as the daemon is
    ASSERT_TRUE(daemon.waitForStarted());
    const qint64 decoyPid = decoy.processId();
    const qint64 daemonPid = daemon.processId();
    // The decoy's command line is set once bash has exec'ed.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(decoyPid));
        return cmd.open(QIODevice::ReadOnly) && cmd.readAll().startsWith(dir.path().toLocal8Bit());
    }));

    // In the real list the decoy goes by the daemon's name.
    {
        processX real;
        real.initialization();
        bool listed = false;
        for (int i = 1; i <= real.totalnumberprocess && !listed; ++i)
            listed = real.getprocess(i) && real.processID == decoyPid && real.name == kDaemonProcessName;
        EXPECT_TRUE(listed) << real.rett.toStdString();
    }

    // The decoy comes first in the list, so a search by name alone would pick it.
    RecordedList list(QStringLiteral("  PID TTY      STAT   TIME COMMAND\n"
                                     "%1 ?        S      0:00 %2/decoy/Daemon Orrimo -- 300\n"
                                     "%3 ?        S      0:00 %4\n")
                          .arg(decoyPid)
                          .arg(dir.path())
                          .arg(daemonPid)
                          .arg(fake));
    processX p;
    ASSERT_TRUE(p.findprocess(kDaemonProcessName));
    EXPECT_EQ(p.processID, decoyPid);
    EXPECT_FALSE(IsOwnDaemonProcess(decoyPid));
    EXPECT_FALSE(p.killprocess(static_cast<int>(decoyPid)));
    for (int pid : {0, 1, -1})
        EXPECT_FALSE(p.killprocess(pid));

    EXPECT_EQ(p.findOwnDaemon(), daemonPid);
    EXPECT_TRUE(IsOwnDaemonProcess(daemonPid));
    EXPECT_TRUE(p.killprocess(static_cast<int>(daemonPid)));
    EXPECT_TRUE(daemon.waitForFinished(10000));
    EXPECT_EQ(daemon.exitStatus(), QProcess::CrashExit);
    EXPECT_TRUE(testsupport::ProcessRunning(decoyPid));

    decoy.kill();
    decoy.waitForFinished(10000);
}

// The list is read from `ps`: on a machine set up by the install script alone, the package that holds it must
// be among the script's packages, or the daemon would always read as not running.
TEST(ProcessList, TheInstallScriptBringsThePackageOfPs)
{
    QProcess query;
    query.start(QStringLiteral("dpkg-query"), {QStringLiteral("-S"), QStringLiteral("*bin/ps")});
    if (!query.waitForStarted(10000))
        GTEST_SKIP() << "dpkg-query is missing: not a Debian system";
    ASSERT_TRUE(query.waitForFinished(30000));
    QString package;
    for (const QString& line : QString::fromUtf8(query.readAllStandardOutput()).split(u'\n'))
        if (line.endsWith(QLatin1String("/bin/ps")))
            package = line.section(u':', 0, 0).trimmed();
    if (package.isEmpty())
        GTEST_SKIP() << "no package installs ps here";

    QFile script(QStringLiteral(ORRIMO_SOURCE_DIR "/scripts/install-deps.sh"));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(script.readAll());
    const qsizetype from = text.indexOf(QLatin1String("packages=("));
    ASSERT_GE(from, 0);
    QStringList listed;
    for (const QString& line : text.mid(from + 10, text.indexOf(u')', from) - from - 10).split(u'\n'))
        listed += line.section(u'#', 0, 0).split(u' ', Qt::SkipEmptyParts);
    EXPECT_TRUE(listed.contains(package)) << package.toStdString() << " is not in scripts/install-deps.sh";
}
