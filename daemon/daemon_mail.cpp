#include "daemon/daemon_mail.h"

#include "common/notification_mail.h"
#include "daemon/daemon_log.h"
#include "platform/mail/smtp_socket.h"

#include <memory>

namespace orrimo::daemon {

namespace {

// The socket's events, as log lines (the socket outlives no daemon state: `g` lives for the program's run).
// A refusal by the server is logged with the server's own words; the Error event that then ends the send
// adds no "Connection error" line for it (it was no connection error). Every other Error event is a mail that
// did not go out, a connection the server dropped before it accepted the mail (102) included.
void logEvents(platform::SMTPSocket* socket, const Globals& g)
{
    const Globals* globals = &g;
    auto refused = std::make_shared<bool>(false);
    QObject::connect(socket, &platform::SMTPSocket::MailSent, socket,
                     [globals] { LogJob(*globals, QStringLiteral("Mail has been send")); });
    QObject::connect(socket, &platform::SMTPSocket::Error, socket, [globals, socket, refused] {
        const int code = socket->LastErrorCode();
        if (!*refused)
            LogJob(*globals, QStringLiteral("Connection error:") + QString::number(code));
    });
    QObject::connect(socket, &platform::SMTPSocket::ServerError, socket,
                     [globals, refused](int code, const QString& text, const platform::EmailMessage&) {
                         *refused = true;
                         LogJob(*globals, QStringLiteral("SMTP server error") + QString::number(code) +
                                              QStringLiteral(": ") + text);
                     });
}

} // namespace

platform::SMTPSocket* SendDaemonNotification(Globals& g, int j)
{
    const DaemonConfig& c = g.configs.at(size_t(j));
    NotificationTemplate t;
    t.subject = c.subject_email;
    t.message = c.message_email;
    t.configName = c.configname;
    t.url = c.httpaddress;
    t.recipients = c.EmailAdress;
    MailServerSettings server;
    server.server = g.EmailSMTP;
    server.port = g.EmailPort;
    server.login = g.EmailLogin;
    server.password = g.EmailPassword;
    server.from = g.EmailFrom;

    auto* socket = new platform::SMTPSocket;
    logEvents(socket, g);
    SendNotificationMail(socket, server, t);
    LogJob(g, QStringLiteral("Email sent to ") + c.EmailAdress);
    return socket;
}

} // namespace orrimo::daemon
