/*
 * Runs python3 as a child process that serves a folder, and learns the port from what the child
 * prints. start() comes first: it sets the folder that put() writes to and the port that url()
 * names. The child runs until stop(), which the destructor calls too.
 */
#include "support/python_http_server.h"

#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace testsupport {

PythonHttpServer::~PythonHttpServer()
{
    stop();
}

bool PythonHttpServer::start(const QString& folder)
{
    m_folder = folder.isEmpty() ? m_dir.path() : folder;
    // Port 0: the system picks a free port, which the server prints once it listens.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // With -u Python does not buffer its output, so the line with the port comes through the pipe
    // as soon as it is printed.
    m_process.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"),
                     QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("--directory"), m_folder,
                     QStringLiteral("0")});
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("cannot start python3: ") + m_process.errorString();
        return false;
    }
    QByteArray out;
    static const QRegularExpression portLine(QStringLiteral("port (\\d+)"));
    QRegularExpressionMatch match;
    const bool ready = waitUntil(
        [&] {
            out += m_process.readAll();
            match = portLine.match(QString::fromUtf8(out));
            // A child that has ended prints nothing more, so the wait stops then instead of using
            // up its 15 seconds.
            return match.hasMatch() || m_process.state() != QProcess::Running;
        },
        15000);
    // The wait also succeeds when the child ended early, hence the separate look at the match.
    if (!ready || !match.hasMatch()) {
        m_error = QStringLiteral("http.server did not start: ") + QString::fromUtf8(out);
        stop();
        return false;
    }
    m_port = quint16(match.captured(1).toUInt());
    return m_port != 0;
}

void PythonHttpServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // terminate() only asks; a child that ignores it for five seconds is killed.
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString PythonHttpServer::url(const QString& name) const
{
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(name);
}

QString PythonHttpServer::put(const QString& name, const QByteArray& bytes) const
{
    const QString path = QDir(m_folder).filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
    return path;
}

} // namespace testsupport
