#pragma once
// A program run as root in a mount namespace and a PID namespace of its own, where some files and folders of the
// machine are covered by copies bound over them (the benchmarks' FTP servers see a passwd, shadow and PAM setup with
// a user of the benchmark's own): the machine's own files are never written, and nothing of the namespace outlives
// the program. The namespace's init (PID 1) is the launcher's own: it starts the program, reaps every process that
// ends there, and ends when the program ends, and with it every process the program forked. It is killed when this
// object goes away, and also when the benchmark ends in any other way (the kernel sends it SIGKILL as its parent
// dies).
#include <QString>
#include <QStringList>
#include <sys/types.h>
#include <vector>

namespace benchsupport {

struct BindMount
{
    QString source; // a file or folder of the benchmark's own
    QString target; // what it covers in the namespace (it must exist)
};

class PrivateMountsProcess
{
public:
    // Starts `program` (an absolute path; also its argv[0]) with `arguments`, in this process's environment with
    // `environment` ("NAME=value") added or replacing, its standard output and error appended to the file
    // `outputPath`, standard input /dev/null. Check isRunning(), and errorText() for why it did not start.
    PrivateMountsProcess(const QString& program, const QStringList& arguments, const std::vector<BindMount>& binds,
                         const QStringList& environment, const QString& outputPath);
    ~PrivateMountsProcess();
    PrivateMountsProcess(const PrivateMountsProcess&) = delete;
    PrivateMountsProcess& operator=(const PrivateMountsProcess&) = delete;

    bool isRunning() const { return m_pid > 0 && m_error.isEmpty(); }
    QString errorText() const { return m_error; }
    // The program's process id as this process sees it (0 when it did not start).
    pid_t pid() const { return m_pid; }
    // Whether the program has ended (it ended on its own, or was killed); false while it runs.
    bool hasEnded();

private:
    pid_t m_launcher = 0; // outside the PID namespace: the parent of its init, which waits for it
    pid_t m_init = 0;     // the namespace's init, as this process sees it
    pid_t m_pid = 0;
    QString m_error;
};

} // namespace benchsupport
