#pragma once
// A real SMTP server for the tests (aiosmtpd, run with /usr/bin/python3) on 127.0.0.1 and a free port,
// capturing every accepted message, optionally requiring AUTH with one user.
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

struct CapturedMail
{
    QString path;       // the .eml file
    QByteArray content; // the DATA bytes as received (dot-stuffing removed)
    QString mailFrom;
    QStringList rcptTo;
    QString authMechanism; // "PLAIN", "LOGIN" or empty
    QString authLogin;
};

struct SmtpServerOptions
{
    QString user; // when set, AUTH is required with user and password
    QString password;
    QStringList mechanisms = {QStringLiteral("PLAIN"), QStringLiteral("LOGIN")};
    QStringList rejectRecipients; // RCPT TO of these gets 550
    QStringList rejectSenders;    // MAIL FROM of these gets 553
    QString refuseData;           // when set, the reply to the DATA command (e.g. "451 4.3.0 Try later")
    QString refuseMessage;        // when set, the reply to the end of the data; the message is not kept
    // When set, the server closes the connection instead of answering that step: "EHLO", "MAIL", "RCPT", "DATA"
    // (the command) or "message" (the end of the data; the message is not kept).
    QString dropAt;
};

class SmtpServer
{
public:
    SmtpServer() = default;
    ~SmtpServer();
    SmtpServer(const SmtpServer&) = delete;
    SmtpServer& operator=(const SmtpServer&) = delete;

    // Starts the server and waits until it listens; false (with a message in error()) when it cannot.
    bool start(const SmtpServerOptions& options = {});
    void stop();
    quint16 port() const { return m_port; }
    QString error() const { return m_error; }

    // The messages captured so far, in order.
    QList<CapturedMail> messages() const;
    // Spins the event loop until `count` messages are captured or the time-out passes.
    bool waitForMessages(int count, int timeoutMs = 10000) const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};

// Decodes a captured .eml file with Python's email package (tests/support/mail_decode.py); the keys are
// described there. Empty object when decoding fails.
QJsonObject decodeMailWithPython(const QString& emlPath);

} // namespace testsupport
