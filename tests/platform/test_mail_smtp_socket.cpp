// SMTPSocket against a real SMTP server (aiosmtpd) on loopback: delivery with and without AUTH, the events
// and their order, refused steps, and messages refused before any connection is made.
#include "platform/mail/smtp_socket.h"

#include "support/qt_printers.h"
#include "support/reset_connection.h"
#include "support/smtp_server.h"
#include "support/wait.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <gtest/gtest.h>

using platform::EmailMessage;
using platform::SMTPSocket;

namespace {

// Records the socket's events in order, with a mark for events raised inside SendMail.
struct EventLog
{
    // Holds one string per event in arrival order; Error carries its code, as in "Error:100", so a
    // single list comparison checks the order, the count and the final error code.
    QStringList events;
    // Reply codes are kept apart from the names: the n-th entry belongs to the n-th "ServerError"
    // in events.
    QList<int> serverCodes;
    bool insideSend = false;
    // Stays true once set, so a check after the wait still catches an event raised during the
    // call.
    bool raisedInsideSend = false;
    // The flag the wait loops poll. It is set after "Finished" has been noted, so the list is
    // already complete when a wait ends.
    bool finished = false;

    // Call it once per socket and before send(): events raised earlier are lost, and a second call
    // would record each event twice. The slots keep a pointer to this log, so it has to stay alive
    // for as long as the socket raises events.
    void attach(SMTPSocket& s)
    {
        // The slots outlive this function, so each takes its own copy of this lambda; the copies
        // share the log through the captured pointer.
        auto note = [this](const QString& e) {
            if (insideSend)
                raisedInsideSend = true;
            events.append(e);
        };
        QObject::connect(&s, &SMTPSocket::MessageSent, [note](const EmailMessage&) { note("MessageSent"); });
        QObject::connect(&s, &SMTPSocket::MailSent, [note] { note("MailSent"); });
        // The code is read from the socket while the event is being raised, not after the send, so
        // the text shows what a listener would see at that moment.
        QObject::connect(&s, &SMTPSocket::Error,
                         [note, &s] { note(QStringLiteral("Error:%1").arg(s.LastErrorCode())); });
        QObject::connect(&s, &SMTPSocket::ServerError, [this, note](int code, const QString&, const EmailMessage&) {
            serverCodes.append(code);
            note("ServerError");
        });
        QObject::connect(&s, &SMTPSocket::Finished, [this, note] {
            note("Finished");
            finished = true;
        });
    }
    // The connections made by attach() run their slots directly, so an event emitted within
    // SendMail is noted while insideSend is still true. Events that come later from the event loop
    // find it false.
    void send(SMTPSocket& s)
    {
        insideSend = true;
        s.SendMail();
        insideSend = false;
    }
};

// The sender address is fixed because the refusal and header checks match it literally. Recipients
// go in one by one and unfiltered, so a test can pass blank or malformed ones and see what the
// socket does with them.
EmailMessage simpleMessage(const QStringList& to, const QString& body = QStringLiteral("Hello"))
{
    EmailMessage m;
    m.FromAddress = QStringLiteral("sender@example.test");
    m.Subject = QStringLiteral("Test subject");
    m.BodyText = body;
    for (const QString& r : to)
        m.AddRecipient(r);
    return m;
}

// Needs a started server, since the port is read here and not at send time.
void pointAt(SMTPSocket& s, const testsupport::SmtpServer& server)
{
    s.Address = QStringLiteral("127.0.0.1");
    s.Port = server.port();
}

} // namespace

// The parameter is the name of the one AUTH mechanism the server offers in that run.
class MailAuth : public ::testing::TestWithParam<const char*>
{
};

TEST_P(MailAuth, DeliversWithLoginThroughTheOfferedMechanism)
{
    testsupport::SmtpServer server;
    testsupport::SmtpServerOptions options;
    options.user = QStringLiteral("mailuser");
    options.password = QStringLiteral("s3cret pass");
    // Offering a single mechanism leaves the client no other choice, so the name recorded with the
    // mail shows that this very mechanism works.
    options.mechanisms = {QString::fromLatin1(GetParam())};
    ASSERT_TRUE(server.start(options)) << server.error().toStdString();
    SMTPSocket s;
    pointAt(s, server);
    s.Username = QStringLiteral("mailuser");
    s.Password = QStringLiteral("s3cret pass");
    // Two recipients in one message are still one delivery: one MessageSent and one captured mail
    // with two envelope recipients.
    s.AppendMessage(simpleMessage({QStringLiteral("a@example.test"), QStringLiteral("b@example.test")}));
    EventLog log;
    log.attach(s);
    log.send(s);
    // Looked at before the event loop gets to run, so an event raised too early shows up here
    // rather than blending into the full list below.
    EXPECT_TRUE(log.events.isEmpty());
    ASSERT_TRUE(testsupport::waitUntil([&] { return log.finished; }));
    EXPECT_FALSE(log.raisedInsideSend);
    EXPECT_EQ(log.events, QStringList({"MessageSent", "MailSent", "Finished"}));
    const auto mails = server.messages();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0].authMechanism, QString::fromLatin1(GetParam()));
    EXPECT_EQ(mails[0].authLogin, QStringLiteral("mailuser"));
    EXPECT_EQ(mails[0].mailFrom, QStringLiteral("sender@example.test"));
    EXPECT_EQ(mails[0].rcptTo, QStringList({"a@example.test", "b@example.test"}));
}

INSTANTIATE_TEST_SUITE_P(Mechanisms, MailAuth, ::testing::Values("PLAIN", "LOGIN"));

TEST(MailSmtpSocket, WrongPasswordIsAServerErrorAndEndsWithTheErrorEvent)
{
    testsupport::SmtpServer server;
    testsupport::SmtpServerOptions options;
    options.user = QStringLiteral("mailuser");
    options.password = QStringLiteral("right");
    ASSERT_TRUE(server.start(options)) << server.error().toStdString();
    SMTPSocket s;
    pointAt(s, server);
    s.Username = QStringLiteral("mailuser");
    s.Password = QStringLiteral("wrong");
    s.AppendMessage(simpleMessage({QStringLiteral("a@example.test")}));
    EventLog log;
    log.attach(s);
    log.send(s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return log.finished; }));
    // A refused login yields the server's reply as ServerError and then the closing Error;
    // MessageSent is absent because the message is not attempted.
    EXPECT_EQ(log.events, QStringList({"ServerError", "Error:100", "Finished"}));
    // 535 is the SMTP reply for rejected credentials.
    EXPECT_EQ(log.serverCodes, QList<int>({535}));
    EXPECT_TRUE(s.LastErrorText().contains(QStringLiteral("AUTH"))) << s.LastErrorText().toStdString();
    EXPECT_TRUE(server.messages().isEmpty());
}

TEST(MailSmtpSocket, BodyAndHeadersArriveIntactAndEmptyRecipientsAreSkipped)
{
    testsupport::SmtpServer server;
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    SMTPSocket s;
    pointAt(s, server);
    // Lines that start with "." must survive the end-of-data convention; LF and CR alone become CR LF.
    const QString body = QStringLiteral(".\n..two\r\n.three\rlast line");
    EmailMessage m = simpleMessage(
        {QStringLiteral(" a@example.test "), QString(), QStringLiteral("   "), QStringLiteral("b@example.test")}, body);
    // A value with a line break must not start a header of its own.
    m.Subject = QStringLiteral("Hi\r\nBcc: evil@example.test");
    // The two names differ only in case, which header names ignore, so the second call replaces
    // the value of the first instead of adding a line.
    m.Headers.SetHeader(QStringLiteral("Content-Type"), QStringLiteral("text/plain"));
    m.Headers.SetHeader(QStringLiteral("content-type"), QStringLiteral("text/html; charset=\"ISO-8859-1\""));
    // A tab is removed from the value like a line break is, hence "onetwo" below.
    m.Headers.AppendHeader(QStringLiteral("X-Note"), QStringLiteral("one\ttwo"));
    s.AppendMessage(m);
    EventLog log;
    log.attach(s);
    log.send(s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return log.finished; }));
    EXPECT_EQ(log.events, QStringList({"MessageSent", "MailSent", "Finished"}));
    const auto mails = server.messages();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0].rcptTo, QStringList({"a@example.test", "b@example.test"}));
    const QByteArray content = mails[0].content;
    // The first empty line separates the header from the body; split is the index of the CR LF
    // that ends the last header line.
    const qsizetype split = content.indexOf("\r\n\r\n");
    // Rules out both -1, when there is no empty line at all, and a mail that has no header before
    // it.
    ASSERT_GT(split, 0);
    // The two extra bytes keep the CR LF of the last header line, so the checks of the form
    // "\r\nName: value\r\n" can match that line too.
    const QByteArray head = content.left(split + 2);
    // Traced: ".\n" becomes ".\r\n", "..two" keeps both dots, the lone CR after ".three" becomes
    // CR LF, and "last line" gains the line end it lacked.
    EXPECT_EQ(content.mid(split + 4), QByteArray(".\r\n..two\r\n.three\r\nlast line\r\n"));
    // The CR LF inside the subject is deleted, not replaced by a blank, so "Hi" and "Bcc:" run
    // together within one line.
    EXPECT_TRUE(head.contains("\r\nSubject: HiBcc: evil@example.test\r\n")) << head.toStdString();
    EXPECT_FALSE(head.contains("\r\nBcc:"));
    EXPECT_EQ(head.count("ontent-Type:"), 1);
    EXPECT_TRUE(head.contains("\r\ncontent-type: text/html; charset=\"ISO-8859-1\"\r\n") ||
                head.contains("\r\nContent-Type: text/html; charset=\"ISO-8859-1\"\r\n"))
        << head.toStdString();
    EXPECT_TRUE(head.contains("\r\nX-Note: onetwo\r\n"));
    EXPECT_TRUE(head.contains("\r\nTo: a@example.test, b@example.test\r\n"));
    EXPECT_TRUE(head.contains("\r\nFrom: sender@example.test\r\n"));
    EXPECT_TRUE(head.contains("\r\nMIME-Version: 1.0\r\n"));
    // Date is the first header line, so no line break comes before it.
    EXPECT_TRUE(head.startsWith("Date: "));
    EXPECT_TRUE(head.contains("\r\nMessage-ID: <"));
}

TEST(MailSmtpSocket, LongRecipientListIsFoldedIntoShortHeaderLines)
{
    testsupport::SmtpServer server;
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    QStringList to;
    // Each address has 31 or 32 characters; joined with ", " the 80 of them make 2,708, far beyond
    // the 998 characters a mail line may have, so the header cannot go out unfolded.
    for (int i = 0; i < 80; ++i)
        to.append(QStringLiteral("recipient-number-%1@example.test").arg(i));
    SMTPSocket s;
    pointAt(s, server);
    s.AppendMessage(simpleMessage(to));
    EventLog log;
    log.attach(s);
    log.send(s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return log.finished; }));
    const auto mails = server.messages();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0].rcptTo, to);
    // The header is read back by a separate mail parser, so a mistake in the folding is not hidden
    // by the code that made it.
    const QJsonObject d = testsupport::decodeMailWithPython(mails[0].path);
    EXPECT_TRUE(d["raw_lines_ok"].toBool());
    QString header;
    // Each entry is a pair of name and value; the value still contains its folds.
    for (const QJsonValue& h : d["headers"].toArray()) {
        if (h.toArray().at(0).toString() == "To")
            header = h.toArray().at(1).toString();
    }
    // Unfolding gives back the list as it was joined.
    header.replace(QStringLiteral("\r\n"), QString());
    EXPECT_EQ(header, to.join(", "));
    // Splitting at LF leaves the CR on each line, so the limit of 100 includes it. The body lines
    // are measured as well.
    for (const QByteArray& line : mails[0].content.split('\n'))
        EXPECT_LE(line.size(), 100);
}

namespace {

// An address of exactly `length` ASCII characters: a 64-character local part and a domain of short labels.
QString addressOfLength(int length, QChar mark)
{
    QString domain;
    // 65 stands for the local part and the "@". For length 254 the domain needs 189 characters:
    // four labels of 40 with their dots make 164, the fifth gets the remaining 25 and a dot, 190
    // in all, and the chop below removes that last dot.
    while (domain.size() + 65 < length)
        domain += QString(qMin(40, length - 65 - int(domain.size())), mark) + u'.';
    domain.chop(1);
    return QString(64, u'l') + u'@' + domain;
}

// Sends `m` to `server` and returns the one mail the server captured (empty when the send did not wholly
// succeed).
testsupport::CapturedMail deliverOne(const testsupport::SmtpServer& server, const EmailMessage& m)
{
    SMTPSocket s;
    pointAt(s, server);
    s.AppendMessage(m);
    EventLog log;
    log.attach(s);
    log.send(s);
    // EXPECT is used throughout because the ASSERT macros return without a value, which a function
    // with a result does not allow.
    EXPECT_TRUE(testsupport::waitUntil([&] { return log.finished; }));
    EXPECT_EQ(log.events, QStringList({"MessageSent", "MailSent", "Finished"}));
    const auto mails = server.messages();
    // Counts all mails the server has captured, so it must be a server that has received nothing
    // before.
    EXPECT_EQ(mails.size(), 1);
    // The empty mail lets the caller's own checks fail in the ordinary way instead of reading past
    // the end of the list.
    return mails.size() == 1 ? mails[0] : testsupport::CapturedMail{};
}

// Returns the first header of exactly this name, case included, or an empty string when there is
// none. Long values come back with their folds, so callers remove the CR LF before comparing.
QString headerValue(const QJsonObject& decoded, const QString& name)
{
    for (const QJsonValue& h : decoded["headers"].toArray()) {
        if (h.toArray().at(0).toString() == name)
            return h.toArray().at(1).toString();
    }
    return {};
}

} // namespace

// Addresses of the longest length a server must take: the To line is folded between them, and no line of the
// message passes 998 characters.
TEST(MailSmtpSocket, LongestAddressesAreSentAndNoLineIsTooLong)
{
    testsupport::SmtpServer server;
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    // 254 characters plus the angle brackets around them make the 256 that SMTP allows for a path.
    const QString from = addressOfLength(254, u's');
    QStringList to;
    // A different fill letter makes each address distinct, so a swapped or repeated one is
    // noticed. Six of them joined with ", " come to 1,534 characters, which forces at least one
    // fold.
    for (const QChar mark : QStringLiteral("abcdef"))
        to.append(addressOfLength(254, mark));
    // The test means nothing if the helper misses the length, so that is settled first.
    ASSERT_EQ(from.size(), 254);
    EmailMessage m = simpleMessage(to);
    m.FromAddress = from;
    const testsupport::CapturedMail mail = deliverOne(server, m);
    EXPECT_EQ(mail.mailFrom, from);
    EXPECT_EQ(mail.rcptTo, to);
    const QJsonObject d = testsupport::decodeMailWithPython(mail.path);
    EXPECT_TRUE(d["raw_lines_ok"].toBool());
    // The extra 1 is for the CR that stays on the line after splitting at LF.
    for (const QByteArray& line : mail.content.split('\n'))
        EXPECT_LE(line.size(), 998 + 1);
    QString header = headerValue(d, QStringLiteral("To"));
    header.replace(QStringLiteral("\r\n"), QString());
    EXPECT_EQ(header, to.join(", "));
}

// A domain beyond ASCII goes in its ASCII form everywhere: the envelope, the header lines, the message's id.
TEST(MailSmtpSocket, InternationalDomainsGoInTheirAsciiForm)
{
    testsupport::SmtpServer server;
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    // Covers an upper-case letter in the international label, a plain ASCII address that must stay
    // as it is, and a domain with both labels beyond ASCII.
    EmailMessage m = simpleMessage({QStringLiteral("leser@B\u00FCcher.example"), QStringLiteral("plain@example.test"),
                                    QStringLiteral("x@\u4F8B\u3048.\u30C6\u30B9\u30C8")});
    // The blanks around the sender are expected to go too, as the envelope check below shows.
    m.FromAddress = QStringLiteral("  verlag@b\u00FCcher.example ");
    const testsupport::CapturedMail mail = deliverOne(server, m);
    // The upper-case B is folded to lower case on conversion, so the first recipient and the
    // sender end in the same domain.
    const QStringList ascii = {"leser@xn--bcher-kva.example", "plain@example.test", "x@xn--r8jz45g.xn--zckzah"};
    EXPECT_EQ(mail.mailFrom, QStringLiteral("verlag@xn--bcher-kva.example"));
    EXPECT_EQ(mail.rcptTo, ascii);
    // Only the header lines are examined; the cut falls before the empty line.
    const QByteArray head = mail.content.left(mail.content.indexOf("\r\n\r\n"));
    for (const char c : head)
        ASSERT_GE(c, 0) << head.toStdString(); // no byte beyond ASCII in any header line
    const QJsonObject d = testsupport::decodeMailWithPython(mail.path);
    EXPECT_EQ(headerValue(d, QStringLiteral("From")), QStringLiteral("verlag@xn--bcher-kva.example"));
    EXPECT_EQ(headerValue(d, QStringLiteral("To")).remove(QStringLiteral("\r\n")), ascii.join(", "));
    EXPECT_TRUE(headerValue(d, QStringLiteral("Message-ID")).endsWith(QStringLiteral("@xn--bcher-kva.example>")));
}

TEST(MailSmtpSocket, RefusedRecipientIsReportedAndTheOthersStillGetTheMessage)
{
    testsupport::SmtpServer server;
    testsupport::SmtpServerOptions options;
    options.rejectRecipients = {QStringLiteral("gone@example.test")};
    ASSERT_TRUE(server.start(options)) << server.error().toStdString();
    SMTPSocket s;
    pointAt(s, server);
    s.AppendMessage(simpleMessage({QStringLiteral("gone@example.test"), QStringLiteral("here@example.test")}));
    // The middle message has no recipient left after the refusal, so it adds a ServerError but no
    // MessageSent. The third message shows that the same send carries on after a message that
    // failed as a whole.
    s.AppendMessage(simpleMessage({QStringLiteral("gone@example.test")}));
    s.AppendMessage(simpleMessage({QStringLiteral("third@example.test")}, QStringLiteral("third")));
    EventLog log;
    log.attach(s);
    log.send(s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return log.finished; }));
    // The send goes on for the others and ends with the error event, which names the first refused recipient.
    EXPECT_EQ(log.events,
              QStringList({"ServerError", "MessageSent", "ServerError", "MessageSent", "Error:100", "Finished"}));
    EXPECT_EQ(log.serverCodes, QList<int>({550, 550}));
    // Two refusals happened, yet the text is that of a recipient's refusal with its address and
    // reply code, so a user can tell who was missed.
    EXPECT_TRUE(s.LastErrorText().contains(QStringLiteral("<gone@example.test>: 550")))
        << s.LastErrorText().toStdString();
    const auto mails = server.messages();
    // Three messages were queued and two arrived: the first without its refused recipient, and the
    // third in full.
    ASSERT_EQ(mails.size(), 2);
    EXPECT_EQ(mails[0].rcptTo, QStringList({"here@example.test"}));
    EXPECT_EQ(mails[1].rcptTo, QStringList({"third@example.test"}));
}

// Every step the server can refuse ends the send with the error event, never with MailSent, and the error text
// names the step and quotes the reply.
TEST(MailSmtpSocket, RefusedStepsEndWithTheErrorEvent)
{
    struct Case
    {
        const char* name;
        testsupport::SmtpServerOptions options;
        int code;
        const char* textPart;
    };
    // Each set of options departs from the defaults in one point, so exactly one step of the
    // conversation is refused per case.
    testsupport::SmtpServerOptions sender, recipient, data4xx, data5xx, message;
    // Has to equal the address that simpleMessage() puts in as the sender, or nothing would be
    // refused.
    sender.rejectSenders = {QStringLiteral("sender@example.test")};
    recipient.rejectRecipients = {QStringLiteral("a@example.test")};
    data4xx.refuseData = QStringLiteral("451 4.3.0 Try again later");
    data5xx.refuseData = QStringLiteral("554 5.7.1 No thanks");
    message.refuseMessage = QStringLiteral("554 5.6.0 Content refused");
    // The code is checked against the ServerError event and the text part against the final error.
    // A 4xx reply, though temporary by its class, ends the send just like a 5xx: one ServerError
    // and no second attempt.
    const QList<Case> cases = {
        {"refused sender", sender, 553, "MAIL FROM"},
        {"refused only recipient", recipient, 550, "RCPT TO <a@example.test>"},
        {"DATA refused with 4xx", data4xx, 451, "DATA: 451 4.3.0 Try again later"},
        {"DATA refused with 5xx", data5xx, 554, "DATA: 554"},
        {"end of data refused", message, 554, "message text: 554 5.6.0 Content refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server and socket for each case keep captured mails and events from carrying over
        // to the next.
        testsupport::SmtpServer server;
        ASSERT_TRUE(server.start(c.options)) << server.error().toStdString();
        SMTPSocket s;
        pointAt(s, server);
        s.AppendMessage(simpleMessage({QStringLiteral("a@example.test")}));
        EventLog log;
        log.attach(s);
        log.send(s);
        ASSERT_TRUE(testsupport::waitUntil([&] { return log.finished; }));
        EXPECT_EQ(log.events, QStringList({"ServerError", "Error:100", "Finished"}));
        EXPECT_EQ(log.serverCodes, QList<int>({c.code}));
        EXPECT_TRUE(s.LastErrorText().contains(QString::fromLatin1(c.textPart))) << s.LastErrorText().toStdString();
        EXPECT_TRUE(server.messages().isEmpty());
    }
}

TEST(MailSmtpSocket, StoppedServerGivesTheErrorEventAfterTheCall)
{
    testsupport::SmtpServer server;
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    // Must be read before the stop. Starting and stopping a server yields a port on which nothing
    // listens any more, so the connection is refused.
    const quint16 port = server.port();
    server.stop();
    SMTPSocket s;
    s.Address = QStringLiteral("127.0.0.1");
    s.Port = port;
    s.AppendMessage(simpleMessage({QStringLiteral("a@example.test")}));
    EventLog log;
    log.attach(s);
    log.send(s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return log.finished; }));
    EXPECT_FALSE(log.raisedInsideSend);
    // A failed connection has its own code, 103, unlike the 100 of a refused step. There is no
    // ServerError because no server ever replied.
    EXPECT_EQ(log.events, QStringList({"Error:103", "Finished"}));
    EXPECT_NE(s.LastErrorCode(), 102);
}

// Twelve labels of ten CJK characters: 136 characters, some 290 in ASCII form.
QString longInternationalDomain()
{
    QString domain;
    // The step of 7 keeps the characters distinct, and the highest, 0x4E00 + 119 * 7 = 0x5141,
    // still fits in one QChar. A dot after every tenth gives 120 + 12 characters, and "test"
    // brings the total to 136.
    for (int i = 0; i < 120; ++i) {
        domain += QChar(0x4E00 + i * 7);
        if (i % 10 == 9)
            domain += u'.';
    }
    return domain + QStringLiteral("test");
}

TEST(MailSmtpSocket, UnsafeOrEmptyAddressesFailBeforeConnecting)
{
    struct Case
    {
        const char* name;
        QString from;
        QStringList to;
    };
    // Covers characters that could end or extend an SMTP command line, messages left without a
    // recipient, addresses over the length limit and addresses with no ASCII form. The long
    // international domain is under 254 characters as typed, so the length has to be judged after
    // the conversion.
    const QList<Case> cases = {
        {"CR in recipient", "s@example.test", {"a@example.test\r"}},
        {"LF in recipient", "s@example.test", {"a@example.test\nRCPT TO:<b@example.test>"}},
        {"NUL in recipient", "s@example.test", {QStringLiteral("a@example.test") + QChar(0)}},
        {"angle bracket in recipient", "s@example.test", {"a@example.test>"}},
        {"LF in sender", "s@example.test\nX", {"a@example.test"}},
        {"angle bracket in sender", "<s@example.test", {"a@example.test"}},
        {"only empty recipients", "s@example.test", {"", "  ", ""}},
        {"no recipients", "s@example.test", {}},
        {"recipient of 255 characters", "s@example.test", {QString(243, u'r') + "@example.test"}},
        {"recipient of 1,106 characters", "s@example.test", {QString(1094, u'r') + "@example.test"}},
        {"sender of 255 characters", QString(243, u's') + "@example.test", {"a@example.test"}},
        {"recipient of 138 characters, over 254 in ASCII form", "s@example.test", {"a@" + longInternationalDomain()}},
        {"non-ASCII local part of a recipient", "s@example.test", {QStringLiteral("j\u00FCrg@example.test")}},
        {"non-ASCII local part of the sender", QStringLiteral("\u00E9t\u00E9@example.test"), {"a@example.test"}},
        {"non-ASCII recipient without a domain", "s@example.test", {QStringLiteral("caf\u00E9")}},
        {"domain without an ASCII form", "s@example.test", {QStringLiteral("a@\u00FC..example.test")}},
    };
    // A real listener on loopback shows whether anything tried to connect.
    QTcpServer listener;
    // Port 0 lets the system pick a free port, so parallel runs do not collide.
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SMTPSocket s;
        s.Address = QStringLiteral("127.0.0.1");
        s.Port = listener.serverPort();
        s.TimeoutSeconds = 2; // the listener never answers: a send that connects ends soon
        EmailMessage m = simpleMessage(c.to);
        m.FromAddress = c.from;
        s.AppendMessage(m);
        EventLog log;
        log.attach(s);
        log.send(s);
        // Even an error found before any network traffic is reported from the event loop and not
        // from within SendMail.
        EXPECT_TRUE(log.events.isEmpty());
        ASSERT_TRUE(testsupport::waitUntil([&] { return log.finished; }));
        // The absence of ServerError tells a local refusal from one made by a server.
        EXPECT_EQ(log.events, QStringList({"Error:100", "Finished"}));
        EXPECT_FALSE(s.LastErrorText().isEmpty());
        // The listener learns of a connection only while events are processed; without this pause
        // the check below could pass before an attempt had been noticed.
        testsupport::drainEvents(20);
        EXPECT_FALSE(listener.hasPendingConnections());
    }
}

TEST(MailSmtpSocket, DeletesItselfAfterItsLastEventWhenAsked)
{
    testsupport::SmtpServer server;
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    // Must live on the heap, because the socket deletes itself. The QPointer turns null at that
    // moment, which is what the wait below looks for.
    QPointer<SMTPSocket> s = new SMTPSocket;
    pointAt(*s, server);
    s->AppendMessage(simpleMessage({QStringLiteral("a@example.test")}));
    // Set before the send starts, so the socket already knows it when its last event comes.
    s->SetDeleteWhenDone(true);
    bool sent = false;
    QObject::connect(s.data(), &SMTPSocket::MailSent, [&] { sent = true; });
    s->SendMail();
    ASSERT_TRUE(testsupport::waitUntil([&] { return s.isNull(); }));
    // Shows that the deletion came after the success event and did not swallow it.
    EXPECT_TRUE(sent);
    EXPECT_EQ(server.messages().size(), 1);
}

TEST(MailSmtpSocket, SilentOrGarbledServerEndsWithTheErrorEvent)
{
    struct Case
    {
        const char* name;
        QByteArray greeting;
        QString textPart;
    };
    // The third greeting is 71,680 bytes with no line end. The fourth consists of short lines, 66
    // bytes each and 132,000 in all, but "220-" announces a further line every time, so the limit
    // on a single line would not stop it and the whole reply needs one as well.
    const QList<Case> cases = {
        {"never answers", "", "did not answer"},
        {"not an SMTP reply", "hello there\r\n", "hello there"},
        {"reply line without end, too long", QByteArray(70 * 1024, 'x'), "too long"},
        {"multi-line reply without end", QByteArray("220-").append(QByteArray(60, 'x')).append("\r\n").repeated(2000),
         "reply too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A plain listener that sends one canned greeting (or nothing) to whoever connects.
        QTcpServer peer;
        ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&peer, &QTcpServer::newConnection, [&] {
            // The returned socket is a child of the listener and goes away with it at the end of
            // the case.
            QTcpSocket* client = peer.nextPendingConnection();
            client->write(c.greeting);
        });
        SMTPSocket s;
        s.Address = QStringLiteral("127.0.0.1");
        s.Port = peer.serverPort();
        // The silent case has to wait out the whole time-out, so it is kept short.
        s.TimeoutSeconds = 1;
        s.AppendMessage(simpleMessage({QStringLiteral("a@example.test")}));
        EventLog log;
        log.attach(s);
        log.send(s);
        ASSERT_TRUE(testsupport::waitUntil([&] { return log.finished; }));
        // A greeting that is no complete reply raises no ServerError, only the closing Error.
        EXPECT_EQ(log.events, QStringList({"Error:100", "Finished"}));
        EXPECT_TRUE(s.LastErrorText().contains(c.textPart)) << s.LastErrorText().toStdString();
    }
}

namespace {

// A mail server of a few lines on loopback: it writes `onConnect` to whoever connects, then answers each command
// line it reads through `answer` (nothing when `answer` is empty).
struct ScriptedSmtpPeer
{
    QTcpServer server;
    // Turns null when the socket is deleted, which the read loop relies on. A second connection
    // would take the place of the first here.
    QPointer<QTcpSocket> client;
    // Read when a client connects, so set it after construction and before the send.
    QByteArray onConnect;
    // Also looked at on connection: if it is empty then, that client's input is not read at all,
    // even if it is set later.
    std::function<void(QTcpSocket&, const QByteArray&)> answer;
    QStringList lines; // the command lines read

    // A failed listen is not reported here, so tests check server.isListening() before they go on.
    // The slots hold a pointer to this object, which therefore must stay where it is.
    ScriptedSmtpPeer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            client = server.nextPendingConnection();
            client->write(onConnect);
            if (!answer)
                return; // reads nothing
            QObject::connect(client, &QTcpSocket::readyRead, [this] {
                // One readyRead can cover several lines, so all complete ones are taken; an
                // unfinished line waits for the next signal. The client is tested on each pass
                // because the answer may have reset or closed it.
                while (client && client->canReadLine()) {
                    // Trimming removes the CR LF, so the end of the message's text shows up as
                    // ".". Header and body lines pass through here like commands do.
                    const QByteArray line = client->readLine().trimmed();
                    lines << QString::fromLatin1(line);
                    answer(*client, line);
                }
            });
        });
    }
};

// Sends one message to a@example.test through the peer (a 5 s time-out) and waits for the send's last event.
bool sendOneThrough(const ScriptedSmtpPeer& peer, SMTPSocket& s, EventLog& log)
{
    // The socket and the log belong to the caller, who reads the events and the error text after
    // this returns. The peer's script must be in place by now.
    s.Address = QStringLiteral("127.0.0.1");
    s.Port = peer.server.serverPort();
    s.TimeoutSeconds = 5;
    s.AppendMessage(simpleMessage({QStringLiteral("a@example.test")}));
    log.attach(s);
    log.send(s);
    // False means the wait ran out before Finished came; the callers then stop the test.
    return testsupport::waitUntil([&] { return log.finished; });
}

} // namespace

// The client sends one command at a time: a reply that comes before the command (or the message's text) it would
// answer was sent fails the mail. A server that claims to have taken a message it never read gets no MessageSent
// and no MailSent.
TEST(MailSmtpSocket, ReplyAheadOfItsCommandFailsTheMail)
{
    struct Case
    {
        const char* name;
        QByteArray onConnect;
        std::function<void(QTcpSocket&, const QByteArray&)> answer;
        const char* textPart;
    };
    // In the first case the early reply arrives in mid-conversation, in the second all replies
    // stand ready before the first command. The expected text names the step whose answer came too
    // soon.
    const QList<Case> cases = {
        {"354 and 250 in one write after DATA, then a reset", "220 ready\r\n",
         [](QTcpSocket& client, const QByteArray& line) {
             if (!line.startsWith("DATA")) {
                 client.write("250 ok\r\n");
                 return;
             }
             // One write puts the 250 right behind the 354, so it can reach the client before any
             // of the message's text has gone out.
             client.write("354 go ahead\r\n250 queued\r\n");
             testsupport::resetConnection(&client);
         },
         "answered the message text before it was sent"},
        {"the whole conversation on connect, nothing read",
         "220 ready\r\n250 ok\r\n250 ok\r\n250 ok\r\n354 go ahead\r\n250 queued\r\n221 bye\r\n", nullptr,
         "answered EHLO before it was sent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSmtpPeer peer;
        ASSERT_TRUE(peer.server.isListening());
        peer.onConnect = c.onConnect;
        // The nullptr of the second case makes an empty function, so the peer reads nothing and
        // sends only its opening text.
        peer.answer = c.answer;
        SMTPSocket s;
        EventLog log;
        ASSERT_TRUE(sendOneThrough(peer, s, log));
        EXPECT_EQ(log.events, QStringList({"Error:100", "Finished"}));
        EXPECT_TRUE(s.LastErrorText().contains(QString::fromLatin1(c.textPart))) << s.LastErrorText().toStdString();
    }
}

// Once the server has answered the end of the message's text with 250, the mail is sent: whatever the server says
// or does after that, early or not, leaves it sent.
TEST(MailSmtpSocket, WhateverFollowsTheAcceptedMessageLeavesItSent)
{
    struct Case
    {
        const char* name;
        QByteArray afterText; // written in answer to the end of the message's text
        bool reset;           // then the connection is reset
        bool close;           // then it is closed
    };
    // A server may say goodbye, repeat itself, send nonsense or drop the connection after its 250;
    // all four must give the same events as a clean end.
    const QList<Case> cases = {
        {"250 and 221 in one write, then a close", "250 queued\r\n221 bye\r\n", false, true},
        {"two 250 lines", "250 queued\r\n250 queued again\r\n", false, false},
        {"250 and a line that is no reply", "250 queued\r\nhello there\r\n", false, false},
        {"250, then a reset", "250 queued\r\n", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSmtpPeer peer;
        ASSERT_TRUE(peer.server.isListening());
        peer.onConnect = "220 ready\r\n";
        // Holds the case by reference, which works because the peer is gone before the loop moves
        // on.
        peer.answer = [&c](QTcpSocket& client, const QByteArray& line) {
            // The message's own lines also come through here and fall through without an answer:
            // the comparison is case-sensitive, so "Date:" is not taken for DATA, nor
            // "MIME-Version:" for MAIL.
            if (line == ".") {
                client.write(c.afterText);
                if (c.reset)
                    testsupport::resetConnection(&client);
                else if (c.close)
                    client.disconnectFromHost();
            } else if (line.startsWith("DATA")) {
                client.write("354 go ahead\r\n");
            } else if (line.startsWith("EHLO") || line.startsWith("MAIL") || line.startsWith("RCPT")) {
                client.write("250 ok\r\n");
            } else if (line.startsWith("QUIT") && client.state() == QAbstractSocket::ConnectedState) {
                // Reached only while still connected: in the first case the peer has already begun
                // to close when QUIT arrives, and nothing more is written then.
                client.write("221 bye\r\n");
                client.disconnectFromHost();
            }
        };
        SMTPSocket s;
        EventLog log;
        ASSERT_TRUE(sendOneThrough(peer, s, log));
        EXPECT_EQ(log.events, QStringList({"MessageSent", "MailSent", "Finished"})) << s.LastErrorText().toStdString();
    }
}

// Addresses that are no addresses by their form: such a sender fails the send before any connection; such a
// recipient is left out and reported as a refused one, and the others still get the message.
TEST(MailSmtpSocket, MisformedAddressesFailTheSenderAndLeaveRecipientsOut)
{
    // In turn: an unquoted blank in the local part, an empty label, a label that starts with a
    // hyphen, one that ends with a hyphen, a leading dot and a trailing dot.
    const QStringList misformed = {"b c@example.test", "b@example..test", "b@-example.test",
                                   "b@example-.test",  "b@.example.test", "b@example.test."};
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    for (const QString& address : misformed) {
        SCOPED_TRACE(address.toStdString());
        SMTPSocket s;
        s.Address = QStringLiteral("127.0.0.1");
        s.Port = listener.serverPort();
        s.TimeoutSeconds = 2;
        // The recipient is well formed, so only the sender can be the cause of the failure.
        EmailMessage m = simpleMessage({QStringLiteral("a@example.test")});
        m.FromAddress = address;
        s.AppendMessage(m);
        EventLog log;
        log.attach(s);
        log.send(s);
        ASSERT_TRUE(testsupport::waitUntil([&] { return log.finished; }));
        EXPECT_EQ(log.events, QStringList({"Error:100", "Finished"}));
        EXPECT_TRUE(s.LastErrorText().contains(address)) << s.LastErrorText().toStdString();
        testsupport::drainEvents(20);
        EXPECT_FALSE(listener.hasPendingConnections());
    }

    testsupport::SmtpServer server;
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    SMTPSocket s;
    pointAt(s, server);
    QStringList recipients = misformed;
    // A good address between bad ones shows that the refusals before and after it do not affect
    // it.
    recipients.insert(2, QStringLiteral("here@example.test"));
    // Three that look suspicious but are valid: a blank inside a quoted local part, an address
    // literal in brackets and a hyphen within a label.
    recipients << QStringLiteral("\"b c\"@example.test") << QStringLiteral("b@[127.0.0.1]")
               << QStringLiteral("b@my-host.example.test");
    s.AppendMessage(simpleMessage(recipients));
    EventLog log;
    log.attach(s);
    log.send(s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return log.finished; }));
    QStringList expected;
    for (qsizetype i = 0; i < misformed.size(); ++i)
        expected << "ServerError";
    // All refusals come before MessageSent, since the recipients are settled before the text is
    // sent. The send still ends with Error and not MailSent, because not everyone got the message.
    expected << "MessageSent"
             << "Error:100"
             << "Finished";
    EXPECT_EQ(log.events, expected);
    // A list of six entries of 553, one for each misformed address.
    EXPECT_EQ(log.serverCodes, QList<int>(misformed.size(), 553));
    EXPECT_TRUE(s.LastErrorText().contains(misformed.first())) << s.LastErrorText().toStdString();
    const auto mails = server.messages();
    ASSERT_EQ(mails.size(), 1);
    // The accepted recipients keep their order, and the quotes and brackets reach the envelope
    // unchanged.
    EXPECT_EQ(mails[0].rcptTo,
              QStringList({"here@example.test", "\"b c\"@example.test", "b@[127.0.0.1]", "b@my-host.example.test"}));
}
