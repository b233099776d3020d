/*
 * Runs a Python SMTP server as a child process and reads back the mails it captured. The options
 * become command-line arguments, the server reports its port on standard output, and each mail is
 * picked up from a pair of numbered files in the temporary folder. start() has to succeed before
 * the port means anything, and stop() ends the child through its standard input. A separate helper
 * runs a second script that decodes one stored mail to JSON.
 */
#include "support/smtp_server.h"

#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace testsupport {

namespace {
const QString kPython = QStringLiteral("/usr/bin/python3");
}

SmtpServer::~SmtpServer()
{
    stop();
}

bool SmtpServer::start(const SmtpServerOptions& options)
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("cannot make a temporary folder");
        return false;
    }
    QStringList args{QStringLiteral(ORRIMO_TEST_SUPPORT_DIR "/smtp_server.py"), m_dir.path()};
    // The password and the mechanisms are passed on only together with a user; without one they
    // are ignored.
    if (!options.user.isEmpty()) {
        args << QStringLiteral("--user") << options.user << QStringLiteral("--password") << options.password
             << QStringLiteral("--mechanisms") << options.mechanisms.join(QLatin1Char(','));
    }
    for (const QString& r : options.rejectRecipients)
        args << QStringLiteral("--reject-rcpt") << r;
    for (const QString& s : options.rejectSenders)
        args << QStringLiteral("--reject-sender") << s;
    if (!options.refuseData.isEmpty())
        args << QStringLiteral("--refuse-data") << options.refuseData;
    if (!options.refuseMessage.isEmpty())
        args << QStringLiteral("--refuse-message") << options.refuseMessage;
    if (!options.dropAt.isEmpty())
        args << QStringLiteral("--drop-at") << options.dropAt;
    // Keeps error output apart, so that it cannot mix with the "PORT" line parsed below.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(kPython, args);
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("cannot start ") + kPython + QStringLiteral(": ") + m_process.errorString();
        return false;
    }
    QByteArray out;
    const bool ready = waitUntil(
        [&] {
            // The line may come in parts, so the output is accumulated. A child that exits early
            // ends the wait at once instead of using up the 15 seconds, which is why `ready` alone
            // does not prove success.
            out += m_process.readAllStandardOutput();
            return out.contains('\n') || m_process.state() != QProcess::Running;
        },
        15000);
    // Without a newline indexOf() gives -1 and left() an empty array, which then fails the "PORT "
    // test.
    const QByteArray line = out.left(out.indexOf('\n')).trimmed();
    if (!ready || !line.startsWith("PORT ")) {
        m_error = QStringLiteral("the SMTP server did not start: ") + QString::fromUtf8(out) +
                  QString::fromUtf8(m_process.readAllStandardError());
        stop();
        return false;
    }
    // "PORT 2525" gives 2525. Text that is not a number gives 0, which is reported as a failure.
    m_port = static_cast<quint16>(line.mid(5).toUInt());
    return m_port != 0;
}

void SmtpServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.closeWriteChannel(); // the server ends when its stdin closes
    // A child that ignores the closed input is killed after 5 seconds, so the call blocks for
    // about 10 seconds at worst.
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QList<CapturedMail> SmtpServer::messages() const
{
    QList<CapturedMail> out;
    for (int n = 1;; ++n) {
        const QString base = m_dir.filePath(QStringLiteral("mail-%1").arg(n));
        QFile info(base + QStringLiteral(".json"));
        QFile eml(base + QStringLiteral(".eml"));
        if (!info.open(QIODevice::ReadOnly) || !eml.open(QIODevice::ReadOnly))
            break;
        const QJsonObject o = QJsonDocument::fromJson(info.readAll()).object();
        CapturedMail m;
        m.path = eml.fileName();
        m.content = eml.readAll();
        m.mailFrom = o.value(QStringLiteral("from")).toString();
        for (const QJsonValue& v : o.value(QStringLiteral("to")).toArray())
            m.rcptTo.append(v.toString());
        m.authMechanism = o.value(QStringLiteral("mechanism")).toString();
        m.authLogin = o.value(QStringLiteral("login")).toString();
        out.append(m);
    }
    return out;
}

bool SmtpServer::waitForMessages(int count, int timeoutMs) const
{
    // Satisfied by more mails than asked for, so a caller that needs an exact number must check it
    // afterwards.
    return waitUntil([&] { return messages().size() >= count; }, timeoutMs);
}

QJsonObject decodeMailWithPython(const QString& emlPath)
{
    QProcess p;
    p.start(kPython, {QStringLiteral(ORRIMO_TEST_SUPPORT_DIR "/mail_decode.py"), emlPath});
    // A script that cannot start, takes over 15 seconds or exits with an error gives an empty
    // object, as does output that is not a JSON object.
    if (!p.waitForFinished(15000) || p.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

} // namespace testsupport
