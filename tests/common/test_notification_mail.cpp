// The notification mail, end to end: composed from templates, sent by SMTPSocket to a real SMTP server on
// loopback, and decoded by Python's email package.
#include "common/notification_mail.h"

#include "platform/mail/smtp_socket.h"
#include "support/smtp_server.h"
#include "support/wait.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

// One mail to send and what must come out at the far end. The expected bytes are written after
// conversion to the one-byte character set and, for the subject, after the cut at 49 bytes.
struct MailCase
{
    const char* name;
    NotificationTemplate t;
    QByteArray subjectBytes; // the subject's bytes as the encoded word carries them
    QByteArray bodyBytes;    // the decoded body
};

// JSON cannot carry arbitrary bytes, so the decoder hands the body over as hex digits. A missing
// value reads as an empty string and gives an empty array.
QByteArray fromHex(const QJsonValue& v)
{
    return QByteArray::fromHex(v.toString().toLatin1());
}

// Fills a template with one fixed recipient; the tests about recipient lists overwrite that field
// afterwards.
NotificationTemplate make(const QString& subject, const QString& message, const QString& name, const QString& url)
{
    NotificationTemplate t;
    t.subject = subject;
    t.message = message;
    t.configName = name;
    t.url = url;
    t.recipients = QStringLiteral("one@example.test");
    return t;
}

} // namespace

TEST(NotificationMail, SubjectAndBodyDecodeToTheFilledTemplates)
{
    // This URL has 60 characters. In "See %configURL% now" the first 4 bytes are "See ", so the
    // cut at 49 keeps 45 of the URL, ending in "/phpicalendar/in", and " now" is lost.
    const QString longUrl = QStringLiteral("http://calendars.example.test/phpicalendar/index.php?cal=all");
    // The dot case is measured: ".hidden<br>" is 11 characters and 64 letters make 75. A
    // quoted-printable line holds at most 76 with its closing "=", so a line filled to the limit
    // breaks just before ".b". SMTP needs a dot at a line start doubled, or the receiver strips
    // it. In the Latin 1 case the euro sign becomes byte 0x80, and a letter the set lacks becomes
    // "?".
    const QList<MailCase> cases = {
        {"placeholders",
         make("Calendars %configname% have been modified", "%configname%%return%%configURL%", "Work",
              "http://x.test/cal"),
         "Calendars Work have been modified", "Work<br><a href=\"http://x.test/cal\">http://x.test/cal</a>"},
        {"empty templates", make("", "", "Work", "http://x.test"), "", ""},
        {"return stays literal in the subject", make("a%return%b", "a%return%b", "W", ""), "a%return%b", "a<br>b"},
        {"cut at 49 bytes inside the URL", make("See %configURL% now", "x", "W", longUrl),
         ("See " + longUrl).toLatin1().left(49), "x"},
        {"name inserted into the URL", make("%configURL%", "%configURL%", "Home", "http://h.test/%configname%"),
         "http://h.test/Home", "<a href=\"http://h.test/Home\">http://h.test/Home</a>"},
        {"quote in the URL", make("s", "%configURL%", "W", "http://q.test/a\"b"), "s",
         "<a href=\"http://q.test/a%22b\">http://q.test/a\"b</a>"},
        {"empty URL gives an empty link", make("s", "[%configURL%]", "W", ""), "s", "[<a href=\"\"></a>]"},
        {"Windows Latin 1 characters",
         make(QStringLiteral("Caf\u00e9 \u20ac \u2013 \u0142"), QStringLiteral("\u201cq\u201d \u00e9\u00e8 \u0142"),
              "W", ""),
         "Caf\xe9 \x80 \x96 ?", "\x93q\x94 \xe9\xe8 ?"},
        {"49 bytes of accented letters", make(QString(60, QChar(0xe9)), "x", "W", ""), QByteArray(49, '\xe9'), "x"},
        {"dot at a line start", make("s", ".hidden%return%" + QString(64, 'a') + ".b%return%..", "W", ""), "s",
         ".hidden<br>" + QByteArray(64, 'a') + ".b<br>.."},
        {"trailing blanks", make("Hi  ", "end   ", "W", ""), "Hi  ", "end   "},
        {"long body stays within line limits", make("s", QString(3000, 'z') + " =", "W", ""), "s",
         QByteArray(3000, 'z') + " ="},
    };

    // One server takes the mails of all cases and keeps them in order of arrival.
    testsupport::SmtpServer server;
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    MailServerSettings settings;
    settings.server = QStringLiteral("127.0.0.1");
    // Text follows the number here, and the mail must still arrive: the port has to be read from
    // the leading digits.
    settings.port = QString::number(server.port()) + QStringLiteral(" (test)");
    settings.from = QStringLiteral("orrimo@example.test");

    int sent = 0;
    for (const MailCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The socket deletes itself when it is done, and the QPointer then turns null. That is the
        // signal waited for below, so nothing here deletes the socket.
        QPointer<platform::SMTPSocket> socket = new platform::SMTPSocket;
        bool ok = false;
        QObject::connect(socket.data(), &platform::SMTPSocket::MailSent, [&] { ok = true; });
        SendNotificationMail(socket, settings, c.t);
        ASSERT_TRUE(testsupport::waitUntil([&] { return socket.isNull(); })) << "the socket must end and delete itself";
        ASSERT_TRUE(ok);
        // Counts the mails sent so far. The server's list grows from case to case, so this case's
        // mail is at sent - 1: the first case waits for 1 message and reads index 0.
        ++sent;
        ASSERT_TRUE(server.waitForMessages(sent));
        const testsupport::CapturedMail mail = server.messages().at(sent - 1);
        const QJsonObject d = testsupport::decodeMailWithPython(mail.path);
        ASSERT_FALSE(d.isEmpty());

        // Checks the header as transmitted, before decoding: the subject "s" must travel as
        // "=?ISO-8859-1?B?cw==?=".
        EXPECT_EQ(d["subject_raw"].toString(),
                  QStringLiteral("=?ISO-8859-1?B?") + QString::fromLatin1(c.subjectBytes.toBase64()) + "?=");
        // The decoder goes by the declared ISO-8859-1, which maps each byte to the code point of
        // the same value. Byte 0x80 therefore comes back as U+0080 and not as the euro sign, and
        // fromLatin1 makes the same mapping.
        EXPECT_EQ(d["subject"].toString(), QString::fromLatin1(c.subjectBytes));
        // A mail is made of lines, so the decoded text ends with the line end of its last line.
        EXPECT_EQ(fromHex(d["body_bytes_hex"]), c.bodyBytes.isEmpty() ? QByteArray() : c.bodyBytes + "\r\n");
        EXPECT_EQ(d["content_type"].toString(), "text/html");
        EXPECT_EQ(d["charset"].toString(), "ISO-8859-1");
        EXPECT_EQ(d["transfer_encoding"].toString(), "quoted-printable");
        EXPECT_TRUE(d["raw_lines_ok"].toBool());
        EXPECT_TRUE(mail.content.contains("\r\nContent-Type: text/html; charset=\"ISO-8859-1\"\r\n"));
        // Each header is a pair with its name first. The comparison adds 1 for a match in whatever
        // case, so a second Content-Type, which the checks above could miss, would make the count
        // 2.
        int contentTypes = 0;
        for (const QJsonValue& h : d["headers"].toArray())
            contentTypes += h.toArray().at(0).toString().compare("Content-Type", Qt::CaseInsensitive) == 0;
        EXPECT_EQ(contentTypes, 1);
        EXPECT_EQ(mail.mailFrom, "orrimo@example.test");
    }
}

// Looks at the list twice: as composed into the message, and as the addresses the server was
// given.
TEST(NotificationMail, RecipientsAreTrimmedAndEmptyFieldsSkipped)
{
    struct Case
    {
        QString list;
        QStringList rcpt;
    };
    const QList<Case> cases = {
        {"a@example.test, b@example.test", {"a@example.test", "b@example.test"}},
        {"a@example.test,", {"a@example.test"}},
        {" a@example.test ,, b@example.test ", {"a@example.test", "b@example.test"}},
    };
    testsupport::SmtpServer server;
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    MailServerSettings settings;
    settings.server = QStringLiteral("127.0.0.1");
    settings.port = QString::number(server.port());
    settings.from = QStringLiteral("orrimo@example.test");
    int sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list.toStdString());
        NotificationTemplate t = make("s", "b", "W", "");
        t.recipients = c.list;
        const platform::EmailMessage m = ComposeNotificationMail(t, settings.from);
        // The message keeps a recipient for every field between commas, empty ones too; they are
        // skipped on sending. The third list has two commas, so 3 recipients here but 2 addresses
        // at the server.
        EXPECT_EQ(m.Recipients().size(), c.list.count(',') + 1);
        QPointer<platform::SMTPSocket> socket = new platform::SMTPSocket;
        SendNotificationMail(socket, settings, t);
        ASSERT_TRUE(testsupport::waitUntil([&] { return socket.isNull(); }));
        // The count goes up inside the check, so the next line reads the mail just sent.
        ASSERT_TRUE(server.waitForMessages(++sent));
        EXPECT_EQ(server.messages().at(sent - 1).rcptTo, c.rcpt);
    }
}

TEST(NotificationMail, AListOfBlanksOnlyGivesTheErrorEventAndNoConnection)
{
    // A working server is there although no mail is expected, so that one sent by mistake would
    // show up in its list.
    testsupport::SmtpServer server;
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    MailServerSettings settings;
    settings.server = QStringLiteral("127.0.0.1");
    settings.port = QString::number(server.port());
    settings.from = QStringLiteral("orrimo@example.test");
    NotificationTemplate t = make("s", "b", "W", "");
    t.recipients = QStringLiteral("   ");
    QPointer<platform::SMTPSocket> socket = new platform::SMTPSocket;
    // -1 stands for no event so far, which tells an error raised during the call from one that
    // comes later.
    int errorCode = -1;
    // Reads the code through the QPointer, so the event has to come while the socket still exists.
    QObject::connect(socket.data(), &platform::SMTPSocket::Error, [&] { errorCode = socket->LastErrorCode(); });
    SendNotificationMail(socket, settings, t);
    // The error must wait until the call has returned; it is delivered while waitUntil below runs,
    // before the socket goes away.
    EXPECT_EQ(errorCode, -1) << "no event inside the call";
    ASSERT_TRUE(testsupport::waitUntil([&] { return socket.isNull(); }));
    EXPECT_EQ(errorCode, 100);
    EXPECT_TRUE(server.messages().isEmpty());
}
