#include "bench/support/private_mounts_process.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace benchsupport {

namespace {

// The steps of the start, in their order; a failure reports its step and errno.
enum Step : int {
    kStarted, // no failure: `pid` is the namespace's init
    kFork,
    kUnshare,
    kMakePrivate,
    kBind,
    kForkInit,
    kForkProgram,
    kOutput,
    kExec,
};

const char* stepName(int step)
{
    switch (step) {
    case kFork:
        return "starting the launcher";
    case kUnshare:
        return "unshare(CLONE_NEWNS | CLONE_NEWPID), which needs root";
    case kMakePrivate:
        return "making the mounts private";
    case kBind:
        return "binding a copy over a file of the machine";
    case kForkInit:
        return "starting the PID namespace's init";
    case kForkProgram:
        return "starting the program in its PID namespace";
    case kOutput:
        return "opening the output file";
    case kExec:
        return "running the program";
    default:
        return "an unknown step";
    }
}

struct Report
{
    int step = kStarted;
    int error = 0;
    pid_t pid = 0;
};

void send(int fd, const Report& report)
{
    (void)!::write(fd, &report, sizeof report);
}

// Everything the children need, made before the fork: after it they only make system calls.
struct Plan
{
    std::vector<std::string> argv;
    std::vector<std::string> env;
    std::vector<std::pair<std::string, std::string>> binds;
    std::string output;
};

std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> p;
    for (std::string& s : strings)
        p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// The namespace's init (PID 1): starts the program as its child and reaps every process that ends in the namespace
// (those whose parent ended are given to it), until the program has ended; then it ends, and with it the namespace.
// The program is not PID 1 itself: a server that forks sessions would be sent the ends of processes it did not start
// (vsftpd, for one, then ends in a segmentation fault). Never returns.
[[noreturn]] void init(const Plan& plan, char* const* argv, char* const* envp, int report)
{
    const auto fail = [report](int step) {
        send(report, {step, errno, 0});
        ::_exit(127);
    };
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const pid_t program = ::fork();
    if (program < 0)
        fail(kForkProgram);
    if (program == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int out = ::open(plan.output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (out < 0 || in < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0)
            fail(kOutput);
        ::execve(argv[0], argv, envp);
        fail(kExec);
    }
    ::close(report);
    for (;;) {
        int status = 0;
        const pid_t ended = ::wait(&status);
        if (ended == program)
            ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        if (ended < 0 && errno == ECHILD)
            ::_exit(127);
    }
}

// In the launcher, after the fork: the namespaces and their mounts, then their init (which starts the program); the
// launcher reports the init's pid and waits for it. Never returns.
[[noreturn]] void launch(const Plan& plan, char* const* argv, char* const* envp, pid_t benchmark, int report)
{
    const auto fail = [report](int step) {
        send(report, {step, errno, 0});
        ::_exit(127);
    };
    // Killed as the benchmark ends, however it ends.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != benchmark)
        ::_exit(127);
    if (::unshare(CLONE_NEWNS | CLONE_NEWPID) != 0)
        fail(kUnshare);
    // Private before any bind is made, so that none can reach the machine's mounts.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        fail(kMakePrivate);
    for (const auto& bind : plan.binds)
        if (::mount(bind.first.c_str(), bind.second.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
            fail(kBind);
    const pid_t first = ::fork();
    if (first < 0)
        fail(kForkInit);
    if (first == 0)
        init(plan, argv, envp, report);
    send(report, {kStarted, 0, first});
    ::close(report);
    int status = 0;
    while (::waitpid(first, &status, 0) < 0 && errno == EINTR) {
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

Plan makePlan(const QString& program, const QStringList& arguments, const std::vector<BindMount>& binds,
              const QStringList& environment, const QString& outputPath)
{
    Plan plan;
    plan.argv.push_back(QFile::encodeName(program).toStdString());
    for (const QString& a : arguments)
        plan.argv.push_back(a.toLocal8Bit().toStdString());
    QStringList names;
    for (const QString& e : environment)
        names << e.section(QLatin1Char('='), 0, 0) + QLatin1Char('=');
    for (char** e = environ; *e; ++e) {
        const QString entry = QString::fromLocal8Bit(*e);
        const bool replaced = std::any_of(names.begin(), names.end(),
                                          [&entry](const QString& name) { return entry.startsWith(name); });
        if (!replaced)
            plan.env.emplace_back(*e);
    }
    for (const QString& e : environment)
        plan.env.push_back(e.toLocal8Bit().toStdString());
    for (const BindMount& b : binds)
        plan.binds.emplace_back(QFile::encodeName(b.source).toStdString(), QFile::encodeName(b.target).toStdString());
    plan.output = QFile::encodeName(outputPath).toStdString();
    return plan;
}

// The pid of the only child of `parent` (as /proc tells it), waiting a moment for it to be made; 0 when there is none.
pid_t childOf(pid_t parent)
{
    QElapsedTimer t;
    t.start();
    const QString path = QStringLiteral("/proc/%1/task/%1/children").arg(parent);
    do {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) {
            const pid_t child = pid_t(f.readAll().trimmed().split(' ').value(0).toInt());
            if (child > 0)
                return child;
        }
        ::usleep(1000);
    } while (t.elapsed() < 5000);
    return 0;
}

// Reads one report; false at the end of the pipe.
bool readReport(int fd, Report& report)
{
    ssize_t n = 0;
    do
        n = ::read(fd, &report, sizeof report);
    while (n < 0 && errno == EINTR);
    return n == ssize_t(sizeof report);
}

} // namespace

PrivateMountsProcess::PrivateMountsProcess(const QString& program, const QStringList& arguments,
                                           const std::vector<BindMount>& binds, const QStringList& environment,
                                           const QString& outputPath)
{
    Plan plan = makePlan(program, arguments, binds, environment, outputPath);
    std::vector<char*> argv = pointers(plan.argv);
    std::vector<char*> envp = pointers(plan.env);
    int pipe[2] = {-1, -1};
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        m_error = QStringLiteral("pipe: ") + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    const pid_t benchmark = ::getpid();
    const pid_t launcher = ::fork();
    if (launcher == 0) {
        ::close(pipe[0]);
        launch(plan, argv.data(), envp.data(), benchmark, pipe[1]);
    }
    ::close(pipe[1]);
    // The launcher's report (the init's pid, or its failure), and a failure of the init or the program, if any,
    // until the pipe closes at the program's exec.
    Report report{kFork, errno, 0};
    pid_t init = 0;
    if (launcher > 0) {
        report = {kFork, 0, 0};
        Report r;
        while (readReport(pipe[0], r)) {
            if (r.step == kStarted)
                init = r.pid;
            else
                report = r;
        }
    }
    ::close(pipe[0]);
    if (launcher > 0)
        m_launcher = launcher;
    const bool started = init > 0 && report.error == 0;
    if (started)
        m_init = init;
    if (!started) {
        m_error = QStringLiteral("%1 failed: %2")
                      .arg(QString::fromLatin1(stepName(report.step)),
                           report.error ? QString::fromLocal8Bit(std::strerror(report.error))
                                        : QStringLiteral("the launcher ended"));
        return;
    }
    m_pid = childOf(init);
    if (m_pid <= 0)
        m_error = QStringLiteral("the program's process was not found");
}

PrivateMountsProcess::~PrivateMountsProcess()
{
    if (m_launcher <= 0)
        return;
    // The namespace's init: its end ends every other process there, and the launcher, which reaps it, ends then.
    if (m_init > 0 && !hasEnded())
        ::kill(m_init, SIGKILL);
    else if (m_init <= 0)
        ::kill(m_launcher, SIGKILL);
    int status = 0;
    while (m_launcher > 0 && ::waitpid(m_launcher, &status, 0) < 0 && errno == EINTR) {
    }
}

bool PrivateMountsProcess::hasEnded()
{
    if (m_launcher <= 0)
        return true;
    int status = 0;
    if (::waitpid(m_launcher, &status, WNOHANG) == m_launcher) {
        m_launcher = 0;
        m_init = 0;
        m_pid = 0;
        return true;
    }
    return false;
}

} // namespace benchsupport
