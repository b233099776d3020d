#include "app/publish/upload_mail.h"

#include "app/publish/upload_marks.h"
#include "app/startup/config_model.h"
#include "app/startup/globals.h"
#include "app/window/window1.h"
#include "common/notification_mail.h"
#include "platform/mail/smtp_socket.h"

#include <QComboBox>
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

    // The mail belongs to the window: it ends with it, if it has not ended before.
    auto* socket = new platform::SMTPSocket(&w);
    socket->SetDeleteWhenDone(true);
    // Our mail client reports 102 only when the server dropped the connection before the mail was accepted,
    // so every error event is a mail that did not go out.
    QPointer<Window1> window(&w);
    const quint64 run = Globals::uploadRun;
    QObject::connect(socket, &platform::SMTPSocket::Error, socket, [window, run] {
        if (window)
            ShowMailFailure(*window, run);
    });
    SendNotificationMail(socket, settings, t);
    return socket;
}

} // namespace orrimo
