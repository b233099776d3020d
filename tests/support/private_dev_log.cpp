#include "support/private_dev_log.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testsupport {

namespace {

// The steps that make the namespace, in their order; a failure reports its step and errno.
enum Step : int {
    kNoFailure,
    kFork,
    kUnshare,
    kSetGroups,
    kUidMap,
    kGidMap,
    kMakePrivate,
    kKeepMachineDev,
    kMountDev,
    kLinkLog,
    kExec,
};

const char* stepName(int step)
{
    switch (step) {
    case kFork:
        return "starting a child";
    case kUnshare:
        return "unshare";
    case kSetGroups:
    case kUidMap:
    case kGidMap:
        return "mapping the user into its namespace";
    case kMakePrivate:
        return "making the mounts private";
    case kKeepMachineDev:
        return "binding the machine's /dev";
    case kMountDev:
        return "mounting a tmpfs on /dev";
    case kLinkLog:
        return "linking /dev/log";
    case kExec:
        return "starting the program";
    default:
        return "an unknown step";
    }
}

struct Failure
{
    int step = kNoFailure;
    int error = 0;
};

// One entry of the machine's /dev, as the private /dev shows it.
struct DevEntry
{
    char kind = 'f'; // 'l' a link (made again with its target), 'd' a folder, 'f' anything else (both bound)
    std::string target;
    std::string machinePath; // under the bound copy of the machine's /dev
    std::string path;        // under /dev
};

// Everything the child needs, made before the fork: the child only makes system calls.
struct Plan
{
    bool ownUsers = false; // not root: a user namespace too, the user mapped to itself
    std::string uidMap;
    std::string gidMap;
    std::string machineDev;
    std::string socketPath;
    std::vector<DevEntry> entries;
};

QString socketPathFor(const QString& folder)
{
    return folder + QStringLiteral("/log");
}

bool writeProcFile(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return ok;
}

// In the child, after the fork: the namespace and its /dev. Mounts are made private before any is made, so that
// none can reach the machine's.
Failure enterNamespace(const Plan& plan)
{
    const auto failed = [](int step) { return Failure{step, errno}; };
    if (::unshare(plan.ownUsers ? CLONE_NEWUSER | CLONE_NEWNS : CLONE_NEWNS) != 0)
        return failed(kUnshare);
    if (plan.ownUsers) {
        if (!writeProcFile("/proc/self/setgroups", "deny"))
            return failed(kSetGroups);
        if (!writeProcFile("/proc/self/uid_map", plan.uidMap))
            return failed(kUidMap);
        if (!writeProcFile("/proc/self/gid_map", plan.gidMap))
            return failed(kGidMap);
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return failed(kMakePrivate);
    if (::mount("/dev", plan.machineDev.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
        return failed(kKeepMachineDev);
    if (::mount("tmpfs", "/dev", "tmpfs", MS_NOSUID | MS_NOEXEC, "mode=0755") != 0)
        return failed(kMountDev);
    // An entry that cannot be shown is left out: the program finds it missing, as on a machine without it.
    for (const DevEntry& entry : plan.entries) {
        if (entry.kind == 'l') {
            (void)::symlink(entry.target.c_str(), entry.path.c_str());
            continue;
        }
        if (entry.kind == 'd') {
            if (::mkdir(entry.path.c_str(), 0755) != 0)
                continue;
        } else {
            const int fd = ::open(entry.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0)
                continue;
            ::close(fd);
        }
        (void)::mount(entry.machinePath.c_str(), entry.path.c_str(), nullptr, MS_BIND | MS_REC, nullptr);
    }
    if (::symlink(plan.socketPath.c_str(), "/dev/log") != 0)
        return failed(kLinkLog);
    (void)::umount2(plan.machineDev.c_str(), MNT_DETACH);
    return {};
}

Plan makePlan(const QString& folder, const QString& socketPath)
{
    Plan plan;
    plan.ownUsers = ::geteuid() != 0;
    plan.uidMap = std::to_string(::geteuid()) + ' ' + std::to_string(::geteuid()) + " 1\n";
    plan.gidMap = std::to_string(::getegid()) + ' ' + std::to_string(::getegid()) + " 1\n";
    plan.machineDev = QFile::encodeName(folder + QStringLiteral("/machine dev")).toStdString();
    plan.socketPath = QFile::encodeName(socketPath).toStdString();
    const QStringList names =
        QDir(QStringLiteral("/dev")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (name == QStringLiteral("log"))
            continue; // the test's own takes its place
        const std::string encoded = QFile::encodeName(name).toStdString();
        DevEntry entry;
        entry.path = "/dev/" + encoded;
        entry.machinePath = plan.machineDev + '/' + encoded;
        struct stat st
        {
        };
        if (::lstat(entry.path.c_str(), &st) != 0)
            continue;
        if (S_ISLNK(st.st_mode)) {
            char target[4096] = {};
            const ssize_t length = ::readlink(entry.path.c_str(), target, sizeof target - 1);
            if (length <= 0)
                continue;
            entry.kind = 'l';
            entry.target.assign(target, size_t(length));
        } else if (S_ISDIR(st.st_mode)) {
            entry.kind = 'd';
        }
        plan.entries.push_back(entry);
    }
    return plan;
}

// Reads the failure a child reported before it ended, if any (the pipe closes empty on a successful exec).
Failure readFailure(int fd)
{
    Failure failure;
    ssize_t n = 0;
    do
        n = ::read(fd, &failure, sizeof failure);
    while (n < 0 && errno == EINTR);
    return n == ssize_t(sizeof failure) ? failure : Failure{};
}

void reportAndExit(int fd, Failure failure)
{
    (void)!::write(fd, &failure, sizeof failure);
    ::_exit(127);
}

// Forks a child that enters the namespace when `plan` is given, then runs `argv` (or, without one, just ends).
// Returns the child's pid, or -1 with `failure` set.
pid_t forkInto(const Plan* plan, char* const* argv, Failure* failure)
{
    int report[2] = {-1, -1};
    if (::pipe2(report, O_CLOEXEC) != 0) {
        *failure = {kFork, errno};
        return -1;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        if (plan) {
            const Failure entered = enterNamespace(*plan);
            if (entered.step != kNoFailure)
                reportAndExit(report[1], entered);
        }
        if (!argv)
            ::_exit(0);
        ::execve(argv[0], argv, environ);
        reportAndExit(report[1], {kExec, errno});
    }
    ::close(report[1]);
    if (pid < 0) {
        *failure = {kFork, errno};
        ::close(report[0]);
        return -1;
    }
    *failure = readFailure(report[0]);
    ::close(report[0]);
    if (failure->step != kNoFailure) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return -1;
    }
    return pid;
}

QString describe(const Failure& failure)
{
    return QStringLiteral("no private mount namespace for the system log (") +
           QString::fromLatin1(stepName(failure.step)) + QStringLiteral(" failed: ") +
           QString::fromLocal8Bit(std::strerror(failure.error)) + QLatin1Char(')');
}

} // namespace

PrivateDevLog::PrivateDevLog() : m_dir(QDir::tempPath() + QStringLiteral("/system log XXXXXX"))
{
    if (!m_dir.isValid() || !QDir().mkpath(m_dir.path() + QStringLiteral("/machine dev"))) {
        m_skipReason = QStringLiteral("no temporary folder for the system log socket");
        return;
    }
    const QByteArray path = QFile::encodeName(m_dir.path() + QStringLiteral("/log"));
    sockaddr_un address{};
    if (size_t(path.size()) >= sizeof address.sun_path) {
        m_skipReason = QStringLiteral("the system log socket's path is too long: ") + m_dir.path();
        return;
    }
    // The probe: a child that makes the namespace and ends at once.
    const Plan plan = makePlan(m_dir.path(), socketPathFor(m_dir.path()));
    Failure failure;
    const pid_t probe = forkInto(&plan, nullptr, &failure);
    if (probe < 0) {
        m_skipReason = describe(failure);
        return;
    }
    int status = 0;
    ::waitpid(probe, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        m_skipReason = QStringLiteral("no private mount namespace for the system log (the probe ended abnormally)");
        return;
    }
    m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        m_skipReason =
            QStringLiteral("the system log socket cannot be bound: ") + QString::fromLocal8Bit(std::strerror(errno));
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
}

PrivateDevLog::~PrivateDevLog()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString PrivateDevLog::socketPath() const
{
    return available() ? socketPathFor(m_dir.path()) : QString();
}

pid_t PrivateDevLog::spawn(const QByteArray& program, const QList<QByteArray>& arguments)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.constData()));
    for (const QByteArray& argument : arguments)
        argv.push_back(const_cast<char*>(argument.constData()));
    argv.push_back(nullptr);
    const Plan plan = available() ? makePlan(m_dir.path(), socketPath()) : Plan{};
    Failure failure;
    return forkInto(available() ? &plan : nullptr, argv.data(), &failure);
}

} // namespace testsupport
