#pragma once
// A Tessaly bundle staged under a temporary path with spaces: "<temp>/Apps With Space/Tessaly.app" holding the
// built Tessaly and the built daemon in "Daemon Orrimo/Daemon Orrimo" (with its `lib` folder), and a preferences
// file with one configuration, so that a daemon started from it keeps running. The test process becomes the
// subreaper of its descendants, so the daemons that detach come to it; each is found by its executable's path
// and killed by its pid when the fixture ends.
#include "platform/files/user_folders.h"
#include "support/process_stat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessalytest {

// Enough for the daemon to keep running: one configuration, no calendar, a long period, no log.
inline const QByteArray kOneConfiguration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n"
    "<dict>\n"
    "\t<key>UseLogFile</key>\n\t<false/>\n"
    "\t<key>UploadTime</key>\n\t<integer>35000</integer>\n"
    "\t<key>CalendarsNumber</key>\n\t<integer>0</integer>\n"
    "\t<key>ConfigNumber</key>\n\t<integer>1</integer>\n"
    "\t<key>ConfigName</key>\n\t<dict>\n\t\t<key>1</key>\n\t\t<string>Site</string>\n\t</dict>\n"
    "\t<key>Protocole</key>\n\t<dict>\n\t\t<key>1</key>\n\t\t<integer>1</integer>\n\t</dict>\n"
    "</dict>\n"
    "</plist>\n";

inline void copyExecutable(const QString& from, const QString& to)
{
    QDir().mkpath(QFileInfo(to).path());
    QFile::remove(to);
    QFile::copy(from, to);
    QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                  QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                  QFileDevice::ExeOther);
}

// The running processes whose executable is a file named "Daemon Orrimo" somewhere under `folder`.
inline QList<pid_t> DaemonsUnder(const QString& folder)
{
    QList<pid_t> found;
    for (const qint64 pid : testsupport::ProcessIds()) {
        const QString exe = testsupport::ProcessExecutable(pid);
        if (exe.startsWith(folder + u'/') && exe.endsWith(QStringLiteral("/Daemon Orrimo")) &&
            testsupport::ProcessRunning(pid))
            found.append(pid_t(pid));
    }
    return found;
}

// Kills them by pid and reaps them (they came to this process, the subreaper).
inline void StopDaemonsUnder(const QString& folder)
{
    for (const pid_t pid : DaemonsUnder(folder)) {
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    int status = 0;
    while (::waitpid(-1, &status, WNOHANG) > 0) {
    }
}

class StagedTessaly
{
public:
    StagedTessaly() : m_dir(QDir::tempPath() + QStringLiteral("/staged tessaly XXXXXX"))
    {
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        QDir().mkpath(applicationFolder());
        QFile prefs(platform::SpecialFolder::PreferencesFile().path());
        if (prefs.open(QIODevice::WriteOnly | QIODevice::Truncate))
            prefs.write(kOneConfiguration);
    }
    ~StagedTessaly() { stopDaemons(); }

    // The folder that holds the bundle.
    QString applicationFolder() const { return m_dir.path() + QStringLiteral("/Apps With Space"); }
    QString bundle(const QString& name = QStringLiteral("Tessaly.app")) const
    {
        return applicationFolder() + u'/' + name;
    }
    QString daemonIn(const QString& bundleName = QStringLiteral("Tessaly.app")) const
    {
        return bundle(bundleName) + QStringLiteral("/Daemon Orrimo/Daemon Orrimo");
    }
    QString tessalyIn(const QString& bundleName = QStringLiteral("Tessaly.app")) const
    {
        return bundle(bundleName) + QStringLiteral("/Tessaly");
    }

    // Stages the launcher and its daemon in the bundle `name`.
    void stage(const QString& name = QStringLiteral("Tessaly.app"))
    {
        copyExecutable(QStringLiteral(ORRIMO_TESSALY_EXECUTABLE), tessalyIn(name));
        copyExecutable(QStringLiteral(ORRIMO_DAEMON_EXECUTABLE), daemonIn(name));
        QDir().mkpath(bundle(name) + QStringLiteral("/Daemon Orrimo/lib"));
    }

    QList<pid_t> daemons() const { return DaemonsUnder(m_dir.path()); }
    void stopDaemons() { StopDaemonsUnder(m_dir.path()); }

private:
    QTemporaryDir m_dir;
};

} // namespace tessalytest
