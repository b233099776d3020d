#pragma once
// Helpers for the daemon's tests: a preferences file described by value and written through the store, calendar
// files with chosen modification times, a log recorder, and a daemon state prepared as start-up prepares it.
#include "daemon/daemon_globals.h"
#include "daemon/daemon_start.h"
#include "daemon/ftp_status_receiver.h"
#include "ftp/ftp_status.h"
#include "platform/files/user_folders.h"
#include "platform/log/system_log.h"
#include "plist/plist_file.h"
#include "support/temp_home.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringList>
#include <sys/stat.h>
#include <utime.h>

namespace daemontest {

struct CalendarSetup
{
    QString folder; // ends with "/"
    QString file;
    QString rename;
    QString date; // the stored "CalendarDate" text; empty: no entry
};

struct ConfigSetup
{
    QString name = QStringLiteral("Site");
    QString server;
    QString path;
    QString login = QStringLiteral("tester");
    QString password = QStringLiteral("secret");
    QString marks; // "T"/"F" per calendar
    int protocole = 0;
    QString email;
    bool emailChanged = true;
    bool passive = true;
    int timeout = 10;
    QString http = QStringLiteral("http://example.test/cal");
    QString subject = QStringLiteral("%configname% changed");
};

// A Local-mode configuration publishing into `path` the calendars `marks` marks ("T" per calendar).
inline ConfigSetup LocalConfig(const QString& path, const QString& marks)
{
    ConfigSetup c;
    c.protocole = 1;
    c.path = path;
    c.marks = marks;
    return c;
}

struct PrefsSetup
{
    bool log = true;
    bool onlyModified = true;
    int uploadTime = 1;
    QString smtpServer = QStringLiteral("127.0.0.1");
    int smtpPort = 25;
    QString from = QStringLiteral("daemon@x.test");
    QList<CalendarSetup> calendars;
    QList<ConfigSetup> configs;
};

inline QString prefsPath()
{
    return platform::SpecialFolder::PreferencesFile().path();
}

inline void fillPrefs(plistDict& r, const PrefsSetup& setup)
{
    r.SetBoolean(QStringLiteral("UseLogFile"), setup.log);
    r.SetBoolean(QStringLiteral("UploadAllCalendars"), setup.onlyModified);
    r.SetInteger(QStringLiteral("UploadTime"), setup.uploadTime);
    r.SetString(QStringLiteral("SMTP_From"), setup.from);
    r.SetInteger(QStringLiteral("configSMTP"), 1);
    for (const char* key : {"IP1", "IP2", "IP3", "IP4", "loginSMTP", "passwordSMTP"})
        r.child(QString::fromLatin1(key))->SetString(QStringLiteral("1"), QString());
    r.child(QStringLiteral("serverSMTP"))->SetString(QStringLiteral("1"), setup.smtpServer);
    r.child(QStringLiteral("portSMTP"))->SetInteger(QStringLiteral("1"), setup.smtpPort);
    r.SetInteger(QStringLiteral("CalendarsNumber"), setup.calendars.size());
    for (int i = 0; i < setup.calendars.size(); ++i) {
        const QString k = QString::number(i + 1);
        const CalendarSetup& c = setup.calendars[i];
        r.child(QStringLiteral("CalendarAbsPath"))->SetString(k, c.folder);
        r.child(QStringLiteral("CalendarFile"))->SetString(k, c.file);
        r.child(QStringLiteral("CalendarRename"))->SetString(k, c.rename);
        if (!c.date.isEmpty())
            r.child(QStringLiteral("CalendarDate"))->SetString(k, c.date);
    }
    r.SetInteger(QStringLiteral("ConfigNumber"), setup.configs.size());
    for (int j = 0; j < setup.configs.size(); ++j) {
        const QString k = QString::number(j + 1);
        const ConfigSetup& c = setup.configs[j];
        r.child(QStringLiteral("ConfigName"))->SetString(k, c.name);
        r.child(QStringLiteral("ServerName"))->SetString(k, c.server);
        r.child(QStringLiteral("Path"))->SetString(k, c.path);
        r.child(QStringLiteral("Login"))->SetString(k, c.login);
        r.child(QStringLiteral("Password"))->SetString(k, c.password);
        r.child(QStringLiteral("ToBePublish"))->SetString(k, c.marks);
        r.child(QStringLiteral("Protocole"))->SetInteger(k, c.protocole);
        r.child(QStringLiteral("Email_Address"))->SetString(k, c.email);
        r.child(QStringLiteral("Email_Changed"))->SetBoolean(k, c.emailChanged);
        r.child(QStringLiteral("PassiveMode"))->SetBoolean(k, c.passive);
        r.child(QStringLiteral("Timeout"))->SetInteger(k, c.timeout);
        r.child(QStringLiteral("http_Address"))->SetString(k, c.http);
        r.child(QStringLiteral("Email_Subject"))->SetString(k, c.subject);
    }
}

inline void writePrefs(const PrefsSetup& setup)
{
    QFile::remove(prefsPath());
    plist file{platform::FolderItem(prefsPath())};
    fillPrefs(*file.root, setup);
    file.Save();
}

// Changes the file on disk through the store, as the main application's save would.
inline void editPrefs(const std::function<void(plistDict&)>& edit)
{
    plist file{platform::FolderItem(prefsPath())};
    edit(*file.root);
    file.Save();
}

// A key of a per-item dictionary in the file on disk (empty when missing), read without changing the file.
inline QString storedValue(const QString& list, const QString& key)
{
    plist file{platform::FolderItem(prefsPath())};
    if (!file.root->Exists(list) || !file.root->child(list)->Exists(key))
        return QString();
    return file.root->child(list)->GetValue(key, QString());
}

inline bool hasRootKey(const QString& key)
{
    plist file{platform::FolderItem(prefsPath())};
    return file.root->Exists(key);
}

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

inline QByteArray readBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// Sets a file's modification time to `seconds` since the epoch.
inline void setModificationTime(const QString& path, qint64 seconds)
{
    struct utimbuf times
    {
    };
    times.actime = time_t(seconds);
    times.modtime = time_t(seconds);
    ::utime(QFile::encodeName(path).constData(), &times);
}

inline qint64 modificationTime(const QString& path)
{
    struct stat st
    {
    };
    ::stat(QFile::encodeName(path).constData(), &st);
    return qint64(st.st_mtime);
}

inline int unixMode(const QString& path)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// Makes the next reload test see a changed preferences file, whatever second it is.
inline void markPrefsChanged(int step = 1)
{
    setModificationTime(prefsPath(), modificationTime(prefsPath()) + 1000 * step);
}

// Collects the lines written to the system log while it exists.
class LogRecorder
{
public:
    LogRecorder()
    {
        platform::SetSystemLogSink([this](int level, const QString& line) {
            levels.append(level);
            lines.append(line);
        });
    }
    ~LogRecorder() { platform::SetSystemLogSink({}); }
    bool contains(const QString& line) const { return lines.contains(line); }
    int count(const QString& line) const { return int(lines.count(line)); }

    QStringList lines;
    QList<int> levels;
};

// A daemon state prepared as start-up prepares it, under the temporary HOME of the test, with its receiver
// factory registered and a quit that records the status.
class DaemonHarness
{
public:
    DaemonHarness()
    {
        g.fpref = platform::SpecialFolder::PreferencesFile();
        g.temporaryFolder = platform::SpecialFolder::Temporary().path();
        g.copyFolder = platform::SpecialFolder::ProgramTemporary(QStringLiteral("Daemon Orrimo")).path();
        g.dt = orrimo::daemon::FailedUploadDate(platform::Date());
        g.quit = [this](int status) { quitStatus = status; };
        orrimo::daemon::RegisterDaemonFTPStatusFactory(&g);
    }
    ~DaemonHarness() { SetFTPStatusFactory({}); }

    orrimo::daemon::Globals g;
    int quitStatus = -100; // -100: no quit asked
};

} // namespace daemontest
