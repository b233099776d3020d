#include "app/publish/upload_mail.h"

#include "app/startup/config_model.h"
#include "app/window/window1.h"
#include "common/notification_mail.h"
#include "platform/mail/smtp_socket.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace orrimo {

namespace {

QString field(const Window1& w, const char* name)
{
    return w.control<QLineEdit>(QString::fromLatin1(name))->text();
}

} // namespace

platform::SMTPSocket* SendConfigurationMail(Window1& w, int c)
{
    CheckConfigIndex(w, c);
    NotificationTemplate t;
    t.subject = w.subject_email.at(c);
    t.message = w.message_email.at(c);
    t.configName = w.control<QComboBox>(QStringLiteral("PupM_PHP"))->itemText(c);
    t.url = w.httpaddress.at(c);
    t.recipients = w.EmailAdress.at(c);
    MailServerSettings settings;
    settings.server = field(w, "EmailSMTP");
    settings.port = field(w, "EmailPort");
    settings.login = field(w, "EmailLogin");
    settings.password = field(w, "EmailPassword");
    settings.from = field(w, "EmailFrom");

    auto* socket = new platform::SMTPSocket;
    socket->SetDeleteWhenDone(true);
    // Our mail client reports 102 only when the server dropped the connection before the mail was accepted,
    // so every error event is a mail that did not go out.
    QPointer<Window1> window(&w);
    QObject::connect(socket, &platform::SMTPSocket::Error, socket, [window] {
        if (window)
            window->control<QLabel>(QStringLiteral("StaticText1"), 8)
                ->setText(QStringLiteral("Error when sending email"));
    });
    SendNotificationMail(socket, settings, t);
    return socket;
}

} // namespace orrimo
