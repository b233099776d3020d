#pragma once
// A real HTTP server for the tests: Python's http.server (run with /usr/bin/python3) serving a temporary
// folder on 127.0.0.1 and a free port. Files are put into the folder with put().
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

class PythonHttpServer
{
public:
    PythonHttpServer() = default;
    ~PythonHttpServer();
    PythonHttpServer(const PythonHttpServer&) = delete;
    PythonHttpServer& operator=(const PythonHttpServer&) = delete;

    // Starts the server on `folder` (its own temporary folder when empty) and waits until it listens.
    bool start(const QString& folder = QString());
    void stop();
    quint16 port() const { return m_port; }
    QString error() const { return m_error; }
    QString folder() const { return m_folder; }
    // "http://127.0.0.1:<port>/" followed by `name`.
    QString url(const QString& name) const;
    // Writes a file (relative to the served folder) and returns its path.
    QString put(const QString& name, const QByteArray& bytes) const;

private:
    QTemporaryDir m_dir;
    QString m_folder;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};

} // namespace testsupport
