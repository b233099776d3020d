#pragma once
// Drives the test program remote_file_lock_holder (tests/common/helpers): another of the user's programs that takes
// the lock of one remote file and holds it until released or killed. It inherits the environment, so it works on
// the same private temporary folder as the test (TempHome).
#include "support/wait.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace testsupport {

class LockHolderProcess
{
public:
    // Starts the holder for the remote file `file` in `folder` of `user` on `server`, and waits for its answer.
    LockHolderProcess(const QString& program, const QString& server, const QString& user, const QString& folder,
                      const QString& file)
    {
        m_process.setProgram(program);
        m_process.setArguments({server, user, folder, file});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        waitUntil([this] {
            m_output += m_process.readAllStandardOutput();
            return m_output.contains('\n') || m_process.state() == QProcess::NotRunning;
        });
    }
    ~LockHolderProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    LockHolderProcess(const LockHolderProcess&) = delete;
    LockHolderProcess& operator=(const LockHolderProcess&) = delete;

    // Its answer: "taken", "held elsewhere" or "failed: <reason>"; empty when it said nothing.
    QString answer() const { return QString::fromUtf8(m_output.left(m_output.indexOf('\n'))); }
    bool holds() const { return answer() == QStringLiteral("taken") && m_process.state() == QProcess::Running; }

    // Lets the lock go as a program that ends normally does; true once the holder has ended.
    bool release()
    {
        m_process.closeWriteChannel();
        return waitUntil([this] { return m_process.state() == QProcess::NotRunning; });
    }
    // Ends the holder with SIGKILL; true once it has ended.
    bool kill()
    {
        m_process.kill();
        return waitUntil([this] { return m_process.state() == QProcess::NotRunning; });
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

} // namespace testsupport
