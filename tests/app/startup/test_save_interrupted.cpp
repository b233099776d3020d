// A save killed part-way leaves the preferences file whole: either the old one or the new one, never a mix.
// The saving process is this test program itself, started again to run only the saving loop.
#include "startup_fixture.h"

#include "app/startup/prefs_save.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

using namespace startuptest;

namespace {

// Set for the saving process: the parent's home folders, in place of the temporary home its test main made.
const char* kChildVariable = "ORRIMO_SAVE_LOOP_CHILD";
// The parent copies each of these into the child's environment under the prefix ORRIMO_PARENT_,
// and the child copies them back under their plain names, so both lists must stay the same.
const char* const kHomeVariables[] = {"HOME",           "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                      "XDG_CACHE_HOME", "XDG_DESKTOP_DIR", "XDG_DOCUMENTS_DIR"};
// With 400 filler characters in each message, 300 configurations make well over 120,000
// characters, which gives the kill a longer save to land in.
const int kConfigurations = 300;

void manyConfigurations(plistDict& r)
{
    r.SetInteger(QStringLiteral("UploadTime"), 222);
    r.SetInteger(QStringLiteral("ConfigNumber"), kConfigurations);
    for (int c = 1; c <= kConfigurations; ++c) {
        const QString k = QString::number(c);
        r.child(QStringLiteral("ConfigName"))->SetString(k, QStringLiteral("Configuration %1").arg(c));
        r.child(QStringLiteral("Email_Message"))->SetString(k, QString(400, QLatin1Char('m')) + k);
    }
}

} // namespace

// The child: saves again and again, alternating one value, and reports each save on its output.
TEST(SaveInterrupted, ChildSavesInALoop)
{
    // An ordinary run of the whole suite must skip this test, since its loop has no end of its
    // own.
    if (qEnvironmentVariableIsEmpty(kChildVariable))
        GTEST_SKIP() << "runs only as the saving process of KilledMidSaveLeavesAWholeFile";
    // This has to come before the window is made: otherwise it would load and save in the child's
    // own temporary home, and the parent's file would never change.
    for (const char* name : kHomeVariables)
        qputenv(name, qgetenv((QByteArray("ORRIMO_PARENT_") + name).constData()));
    StartedWindow w;
    for (int i = 0;; ++i) {
        // Even rounds store 222 and odd ones 111, so each save differs from the one before it.
        w->control<QLineEdit>(QStringLiteral("EF_UploadTime"))
            ->setText(i % 2 ? QStringLiteral("111") : QStringLiteral("222"));
        orrimo::SavePrefs(*w);
        std::printf("saved %d\n", i);
        // Output to a pipe is buffered in blocks; without the flush the parent would learn of
        // finished saves late or not at all.
        std::fflush(stdout);
    }
}

TEST(SaveInterrupted, KilledMidSaveLeavesAWholeFile)
{
    testsupport::TempHome home;
    writePrefs(manyConfigurations);
    // Taken once: later rounds start from the file the last killed child left, but still compare
    // with these first bytes.
    const QByteArray before = readBytes(prefsPath());
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
        for (const char* name : kHomeVariables)
            env.insert(QStringLiteral("ORRIMO_PARENT_") + QString::fromLatin1(name), qEnvironmentVariable(name));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=SaveInterrupted.ChildSavesInALoop")});
        ASSERT_TRUE(child.waitForStarted(10000));
        QByteArray output;
        // The rounds wait for 1, 3, 5, 7, 9 and 11 finished saves, so the kill comes at different
        // points of the loop.
        const int saves = 1 + round * 2;
        const bool reached = testsupport::waitUntil(
            [&] {
                // Each read takes away what it returns, so the pieces are joined before counting;
                // a line split between two reads still counts.
                output += child.readAllStandardOutput();
                return output.count("saved ") >= saves || child.state() == QProcess::NotRunning;
            },
            60000);
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished(10000);
        ASSERT_TRUE(reached);
        // The wait also ends when the child stops by itself, so the count is checked separately.
        ASSERT_GE(output.count("saved "), saves) << output.constData();

        const QByteArray bytes = readBytes(prefsPath());
        EXPECT_NE(bytes, before) << "the saving process wrote nothing";
        plist saved{platform::FolderItem(prefsPath())};
        ASSERT_FALSE(saved.error) << qPrintable(saved.errorMessage);
        plistDict& r = *saved.root;
        const int uploadTime = r.GetInteger(QStringLiteral("UploadTime"), -1);
        // Both values are right: after "saved 0" the file holds 222, or 111 if the next save was
        // completed before the kill.
        EXPECT_TRUE(uploadTime == 111 || uploadTime == 222) << uploadTime;
        EXPECT_EQ(r.GetInteger(QStringLiteral("ConfigNumber"), -1), kConfigurations);
        EXPECT_EQ(r.child(QStringLiteral("ConfigName"))->GetString(QString::number(kConfigurations)),
                  QStringLiteral("Configuration %1").arg(kConfigurations));
        EXPECT_EQ(unixMode(prefsPath()), 0600);
    }
}
