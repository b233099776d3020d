/*
 * Reads the output of ps into lines and lets a processX object walk them, search them by name and
 * kill the daemon. initialization() fills the line list, the count and the command column;
 * getprocess() parses one line on demand into name and processID, and the moving and searching
 * methods go through it. The text comes from ps or from a replacement reader shared by all
 * processX objects. Names from the list are only a first filter: before a signal is sent,
 * IsOwnDaemonProcess checks the id against /proc.
 */
#include "common/process_list.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <csignal>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// An empty function here means that ps is run.
std::function<QString()>& listReader()
{
    static std::function<QString()> reader;
    return reader;
}

QString runPs()
{
    QProcess ps;
    ps.start(QStringLiteral("ps"), {QStringLiteral("-axww")});
    if (!ps.waitForStarted(10000))
        return {};
    // Wait for the exit, not for the end of output; a ps that hangs is given up after 10 s.
    if (!ps.waitForFinished(10000)) {
        ps.kill();
        // Gives the killed ps a moment to be collected before its QProcess object is destroyed.
        ps.waitForFinished(1000);
        return {};
    }
    return QString::fromLocal8Bit(ps.readAllStandardOutput());
}

// The number of blank-separated header fields before the command column ("COMMAND", "CMD" or "ARGS"),
// or -1 when the header names none.
int commandFieldOf(const QString& header)
{
    // Leading blanks make no field, so "  PID TTY STAT TIME COMMAND" gives 4.
    const QStringList fields = header.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (int i = 0; i < fields.size(); ++i) {
        const QString& f = fields[i];
        if (f == QLatin1String("COMMAND") || f == QLatin1String("CMD") || f == QLatin1String("ARGS"))
            return i;
    }
    return -1;
}

// The text of `line` after its first `count` blank-separated fields.
QString afterFields(const QString& line, int count)
{
    // Each round skips blanks, then one field. The blanks before the next field stay in the
    // result, and getprocess trims them.
    int pos = 0;
    const int n = line.size();
    for (int f = 0; f < count; ++f) {
        while (pos < n && line[pos].isSpace())
            ++pos;
        while (pos < n && !line[pos].isSpace())
            ++pos;
    }
    return line.mid(pos);
}

int leadingPid(const QString& line)
{
    const QString t = line.trimmed();
    qint64 value = 0;
    int i = 0;
    // The limit is tested before each digit is added, so the 64-bit value cannot overflow however
    // long the digits run. 4294967296 passes the limit at its last digit and gives 0, as does a
    // line without a leading number.
    while (i < t.size() && t[i].isDigit() && value <= 0x7fffffff) {
        value = value * 10 + t[i].digitValue();
        ++i;
    }
    return value > 0x7fffffff ? 0 : static_cast<int>(value);
}

} // namespace

QString ReadProcessListFromPs()
{
    return runPs();
}

void SetProcessListReader(std::function<QString()> reader)
{
    listReader() = std::move(reader);
}

void processX::initialization()
{
    rett = listReader() ? listReader()() : runPs();
    QString text = rett;
    // CR LF goes first; otherwise each pair would become two line ends and add an empty line
    // between processes.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // A header, two processes and a final line end give four pieces, hence a count of 2. Empty
    // output gives one empty piece and a count of 0.
    m_lines = text.split(QLatin1Char('\n'));
    // The header, one line per process and the empty text after the final line end.
    totalnumberprocess = std::max(0, static_cast<int>(m_lines.size()) - 2);
    m_commandField = m_lines.isEmpty() ? -1 : commandFieldOf(m_lines.first());
    processnumber = 0;
}

bool processX::getprocess(int i)
{
    // Leaves processnumber alone; callers that move set it themselves.
    if (i < 1 || i > totalnumberprocess || i >= m_lines.size()) {
        name.clear();
        processID = -1;
        return false;
    }
    const QString& line = m_lines[i];
    // The name is taken from the command column only, so that a terminal such as "pts/0" in the columns
    // before it never becomes part of a name.
    QString candidate;
    if (m_commandField >= 0) {
        const QString command = afterFields(line, m_commandField);
        // Without a "/" lastIndexOf gives -1, so the whole command is kept.
        candidate = command.mid(command.lastIndexOf(QLatin1Char('/')) + 1);
    } else {
        const int slash = line.lastIndexOf(QLatin1Char('/'));
        if (slash >= 0)
            candidate = line.mid(slash + 1);
        else
            candidate = line.size() > 26 ? line.mid(26) : QString();
    }
    candidate = candidate.trimmed();
    // The blank before the hyphen is required: "my-tool -v" becomes "my-tool".
    const int option = candidate.indexOf(QStringLiteral(" -"));
    if (option >= 0)
        candidate = candidate.left(option).trimmed();
    name = candidate;
    processID = leadingPid(line);
    return true;
}

void processX::getfirstprocess()
{
    if (totalnumberprocess == -1)
        initialization();
    processnumber = 1;
    getprocess(1);
}

bool processX::getnextprocess()
{
    if (totalnumberprocess == -1)
        initialization();
    // The position moves even past the end, so after a failed step beyond the last line,
    // getpreviousprocess() returns to that last line.
    ++processnumber;
    return getprocess(processnumber);
}

bool processX::getpreviousprocess()
{
    if (totalnumberprocess == -1)
        initialization();
    --processnumber;
    return getprocess(processnumber);
}

bool processX::findprocess(const QString& processName)
{
    initialization();
    for (processnumber = 1; processnumber <= totalnumberprocess; ++processnumber) {
        if (getprocess(processnumber) && name == processName)
            return true;
    }
    // After a failed search the loop leaves processnumber one past the last line.
    processnumber = 0;
    name.clear();
    processID = -1;
    return false;
}

int processX::findOwnDaemon()
{
    initialization();
    for (int i = 1; i <= totalnumberprocess; ++i) {
        // The cheap name comparison comes first, so /proc is consulted only for lines bearing the
        // daemon's name.
        if (getprocess(i) && name == kDaemonProcessName && IsOwnDaemonProcess(processID)) {
            processnumber = i;
            return processID;
        }
    }
    processnumber = 0;
    name.clear();
    processID = -1;
    return -1;
}

bool processX::killprocess(int pid)
{
    // Checked again here because the id may have been reused by another process since the list was
    // read.
    if (!IsOwnDaemonProcess(pid))
        return false;
    return ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
}

bool IsOwnDaemonProcess(qint64 pid)
{
    // kill() takes 0 and negative ids as process groups, and 1 is the init process.
    if (pid <= 1)
        return false;
    const QString proc = QStringLiteral("/proc/%1").arg(pid);
    struct stat info
    {
    };
    // stat also fails when the process has already ended.
    if (::stat(QFile::encodeName(proc).constData(), &info) != 0 || info.st_uid != ::getuid())
        return false;
    QString target = QFileInfo(proc + QStringLiteral("/exe")).symLinkTarget();
    if (target.isEmpty())
        return false;
    // Linux adds this suffix when the executable was removed or replaced while the process still
    // runs.
    const QString deleted = QStringLiteral(" (deleted)");
    if (target.endsWith(deleted))
        target.chop(deleted.size());
    return target.section(QLatin1Char('/'), -1) == kDaemonProcessName;
}
