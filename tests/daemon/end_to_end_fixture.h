#pragma once
// The fixture of the tests that run the staged "Daemon Orrimo" as a user's starter would (staged_daemon.h): a
// temporary HOME with a calendar folder, the daemon's system log read from a /dev/log of its own, and waits that read
// the log as they spin.
#include "daemon_fixture.h"
#include "staged_daemon.h"
#include "support/qt_printers.h"
#include "support/umask_scope.h"
#include "support/wait.h"

#include <QDateTime>
#include <cstdio>
#include <gtest/gtest.h>

namespace daemontest {

inline const QString kJob = QStringLiteral("Orrimo application: ");

class EndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        calendars = home.path() + QStringLiteral("/My Calendars/");
        now = QDateTime::currentSecsSinceEpoch();
        if (!log.available())
            std::printf("[ NOTE ] log lines not checked: %s\n", qPrintable(log.skipReason()));
    }

    QString quitRequest() const { return platform::SpecialFolder::Temporary().path() + QStringLiteral("/QuitDaemon"); }

    QString addCalendar(const QString& name, qint64 seconds, const QByteArray& text)
    {
        const QString path = calendars + name;
        writeBytes(path, text);
        setModificationTime(path, seconds);
        return path;
    }

    // Spins the event loop (the servers run as our children) until `condition` holds, reading the log.
    bool waitFor(const std::function<bool()>& condition, int timeoutMs = 30000)
    {
        return testsupport::waitUntil(
            [&] {
                log.poll();
                return condition();
            },
            timeoutMs);
    }
    bool logged(const QString& line) { return log.lines.contains(line); }
    bool waitForLine(const QString& line, int timeoutMs = 30000)
    {
        return waitFor([&] { return logged(line); }, timeoutMs);
    }
    std::optional<int> waitForExit(pid_t pid, int timeoutMs = 30000)
    {
        std::optional<int> status;
        waitFor([&] { return (status = daemon.exitStatus(pid)).has_value(); }, timeoutMs);
        return status;
    }

    // One calendar, Work.ics, published by one Local configuration into the folder "Site" of the home, which this
    // makes; returns that folder.
    QString publishWorkLocally()
    {
        addCalendar(QStringLiteral("Work.ics"), now - 5000, "BEGIN:VCALENDAR\nEND:VCALENDAR\n");
        const QString site = home.path() + QStringLiteral("/Site");
        QDir().mkpath(site);
        PrefsSetup setup;
        setup.calendars = {{calendars, QStringLiteral("Work.ics"), QStringLiteral("Work"), {}}};
        setup.configs = {LocalConfig(site, QStringLiteral("T"))};
        writePrefs(setup);
        return site;
    }

    // One calendar, Work.ics, published by one FTP configuration to the folder "/" of `host` (port 21), which
    // `adjust` may change.
    void publishWorkByFtp(const QString& host, const std::function<void(ConfigSetup&)>& adjust = {})
    {
        addCalendar(QStringLiteral("Work.ics"), now - 5000, "BEGIN:VCALENDAR\nEND:VCALENDAR\n");
        PrefsSetup setup;
        setup.calendars = {{calendars, QStringLiteral("Work.ics"), QStringLiteral("Work"), {}}};
        ConfigSetup c;
        c.server = host;
        c.path = QStringLiteral("/");
        c.marks = QStringLiteral("T");
        if (adjust)
            adjust(c);
        setup.configs = {c};
        writePrefs(setup);
    }

    // The first daemon started (through `launcher`, see StagedDaemon::start); fails the test when none detached.
    pid_t startDaemon(const QList<QByteArray>& launcher = {})
    {
        EXPECT_EQ(daemon.start(log, launcher), 0);
        EXPECT_FALSE(daemon.daemons().isEmpty());
        return daemon.daemons().isEmpty() ? pid_t(-1) : daemon.daemons().last();
    }

    testsupport::UmaskScope mask{022};
    testsupport::TempHome home;
    DevLogListener log;
    StagedDaemon daemon;
    QString calendars;
    qint64 now = 0;
};

} // namespace daemontest
