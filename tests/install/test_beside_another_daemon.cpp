// The test programs of Tessaly and of the installed programs pass while a "Daemon Orrimo" of the same user runs
// elsewhere on the machine (a second copy of the suite, the developer's own daemon): each runs in a PID namespace
// of its own. The foreign daemon here is a copy of cat(1) under that name, started outside their namespaces and
// without arguments, as the daemon runs (it waits on its open standard input).
#include "support/own_pid_namespace.h"
#include "tools/launcher/staged_tessaly.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(BesideAnotherDaemon, TessalysAndTheInstalledProgramsTestsPass)
{
    const QString missing = testsupport::OwnPidNamespaceMissing();
    if (!missing.isEmpty())
        GTEST_SKIP() << "this program has no PID namespace of its own, so neither would the programs it runs: "
                     << missing.toStdString();
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/foreign daemon XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const QString foreignDaemon = dir.filePath(QStringLiteral("Daemon Orrimo"));
    tessalytest::copyExecutable(QStandardPaths::findExecutable(QStringLiteral("cat")), foreignDaemon);
    QProcess foreign;
    foreign.start(foreignDaemon, QStringList());
    ASSERT_TRUE(foreign.waitForStarted(10000));
    ASSERT_EQ(tessalytest::DaemonsUnder(dir.path()).size(), 1);

    const QList<std::pair<QString, QString>> programs = {
        {QStringLiteral(ORRIMO_TESSALY_TESTS), QString()},
        {QStringLiteral(ORRIMO_INSTALL_TESTS),
         QStringLiteral("InstallTest.TheInstalledProgramsRunAndFindTheirDaemons")}};
    for (const auto& [program, filter] : programs) {
        SCOPED_TRACE(program.toStdString());
        QProcess run;
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(program, filter.isEmpty() ? QStringList() : QStringList{QStringLiteral("--gtest_filter=") + filter});
        ASSERT_TRUE(run.waitForFinished(240000)) << "did not end";
        EXPECT_EQ(run.exitCode(), 0) << run.readAll().toStdString();
    }
    EXPECT_EQ(foreign.state(), QProcess::Running);
    foreign.kill();
    foreign.waitForFinished(10000);
}

} // namespace
