/*
 * Fills the subject and body templates, turns the results into single-byte text, encodes them for
 * mail and hands the message to an SMTP socket. SendNotificationMail calls
 * ComposeNotificationMail, which gets its two texts from NotificationSubject and
 * NotificationBodyText; both end in ToWindowsLatin1. Placeholders are filled before that
 * conversion, so an inserted URL or name is subject to the same "?" replacement as the template.
 * No state is kept between calls.
 */
#include "common/notification_mail.h"

#include "common/leading_number.h"
#include "platform/mail/encoders.h"
#include "platform/mail/smtp_socket.h"

namespace {

constexpr int kSubjectBytes = 49;

const QString kURL = QStringLiteral("%configURL%");
const QString kName = QStringLiteral("%configname%");
const QString kReturn = QStringLiteral("%return%");

} // namespace

QByteArray ToWindowsLatin1(const QString& text)
{
    // Code page 1252 differs from ISO Latin 1 only in 0x80..0x9F; five of those bytes are unassigned.
    static const char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                       0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // These code points equal their byte values. U+0080..U+009F are left out on purpose: the
        // table does not list them, so they end as "?".
        const char16_t c = text[i].unicode();
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out += static_cast<char>(c);
            continue;
        }
        char byte = '?';
        // The index in the table gives the byte: U+20AC is at 0 and becomes 0x80, U+0178 is at 31
        // and becomes 0x9F.
        for (int k = 0; k < 32; ++k) {
            if (kHigh[k] != 0 && kHigh[k] == c) {
                byte = static_cast<char>(0x80 + k);
                break;
            }
        }
        if (byte == '?' && QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i; // one "?" for the whole character
        out += byte;
    }
    return out;
}

QString NotificationSubject(const NotificationTemplate& t)
{
    QString text = t.subject;
    text.replace(kURL, t.url);
    text.replace(kName, t.configName);
    // The cut comes after the conversion, when each character is one byte, so none is split. 49
    // bytes make 68 Base64 characters, below the 76 passed to the encoder.
    const QByteArray bytes = ToWindowsLatin1(text).left(kSubjectBytes);
    return QStringLiteral("=?ISO-8859-1?B?") + QString::fromLatin1(platform::EncodeBase64(bytes, 76)) +
           QStringLiteral("?=");
}

QByteArray NotificationBodyText(const NotificationTemplate& t)
{
    // A double quote inside the href value would end the attribute; the link's text keeps the URL as is.
    QString target = t.url;
    target.replace(QLatin1Char('"'), QStringLiteral("%22"));
    const QString link = QStringLiteral("<a href=\"") + target + QStringLiteral("\">") + t.url + QStringLiteral("</a>");
    QString text = t.message;
    // The order matters: "%return%" is replaced last, so one inside the configuration's name
    // becomes a line break too, while "%configURL%" inside that name stays as it is.
    text.replace(kURL, link);
    text.replace(kName, t.configName);
    text.replace(kReturn, QStringLiteral("<br>"));
    return ToWindowsLatin1(text);
}

platform::EmailMessage ComposeNotificationMail(const NotificationTemplate& t, const QString& from)
{
    platform::EmailMessage m;
    m.FromAddress = from;
    m.Subject = NotificationSubject(t);
    m.BodyText = QString::fromLatin1(platform::EncodeQuotedPrintable(NotificationBodyText(t)));
    m.Headers.SetHeader(QStringLiteral("Content-Type"), QStringLiteral("text/html; charset=\"ISO-8859-1\""));
    m.Headers.AppendHeader(QStringLiteral("Content-Transfer-Encoding"), QStringLiteral("quoted-printable"));
    for (const QString& field : t.recipients.split(QLatin1Char(',')))
        m.AddRecipient(platform::EmailMessage::TrimBlanks(field));
    return m;
}

void SendNotificationMail(platform::SMTPSocket* socket, const MailServerSettings& settings,
                          const NotificationTemplate& t)
{
    socket->Address = settings.server;
    // "587" gives 587; an empty or non-numeric port gives 0.
    socket->Port = LeadingInteger(settings.port);
    socket->Username = settings.login;
    socket->Password = settings.password;
    socket->AppendMessage(ComposeNotificationMail(t, settings.from));
    // The socket must have been created with new, and the caller must not delete it afterwards.
    socket->SetDeleteWhenDone(true);
    socket->SendMail();
}
