#pragma once
// The notification mail sent after calendars of a configuration were published, the same for the
// application and the daemon: an HTML text in Windows Latin 1 (labelled "ISO-8859-1"), quoted-printable,
// built from the configuration's subject and body templates with the placeholders
// "%configURL%", "%configname%" and "%return%" filled in.
#include "platform/mail/email_message.h"

#include <QByteArray>
#include <QString>

namespace platform {
class SMTPSocket;
}

struct NotificationTemplate
{
    QString subject;    // subject template ("%return%" stays as it is in the subject)
    QString message;    // body template
    QString configName; // the configuration's name
    QString url;        // the configuration's viewer URL
    QString recipients; // addresses separated by commas
};

struct MailServerSettings
{
    QString server;
    QString port; // as typed: its leading number is used, and 0 (or none) means 25
    QString login;
    QString password;
    QString from;
};

// "=?ISO-8859-1?B?" + Base64 of the first 49 bytes of the filled-in subject in Windows Latin 1 + "?=".
QString NotificationSubject(const NotificationTemplate& t);
// The filled-in body in Windows Latin 1 (before the quoted-printable step).
QByteArray NotificationBodyText(const NotificationTemplate& t);
// The message ready to queue: sender, encoded subject, quoted-printable body, the two content headers and
// the recipients (each comma-separated field trimmed; empty fields are left out by the SMTP client).
platform::EmailMessage ComposeNotificationMail(const NotificationTemplate& t, const QString& from);

// Sets `socket`'s server, port, login and password from `settings`, queues the notification and starts
// the send. Returns at once: the socket's events report the outcome later, and the socket deletes itself
// after its last event.
void SendNotificationMail(platform::SMTPSocket* socket, const MailServerSettings& settings,
                          const NotificationTemplate& t);

// Windows Latin 1 (code page 1252) bytes of `text`; a character it cannot hold becomes "?".
QByteArray ToWindowsLatin1(const QString& text);
