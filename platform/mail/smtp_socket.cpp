/*
 * Runs the SMTP dialogue as a state machine: m_step names what the client is waiting for, and each
 * complete reply lets handleReply choose the next command. SendMail checks the queue and connects;
 * onData then feeds the reader and hands over replies through greeting, login and the messages in
 * turn, up to QUIT. Normal ends, time-outs and connection errors meet in finish, which returns to
 * Idle and raises the closing signals. A receiver may delete the socket during a signal, so code
 * that emits one checks a QPointer before it touches members again.
 */
#include "platform/mail/smtp_socket.h"

#include "platform/mail/encoders.h"
#include "platform/net/tcp_socket.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QUuid>

namespace platform {

namespace {

constexpr int kDefaultPort = 25;
constexpr int kDefaultTimeoutSeconds = 60;
// The reply a server gives to a recipient whose address has the wrong form (RFC 5321, 4.2.3).
constexpr int kMailboxNameNotAllowed = 553;

// Lines of the DATA text that start with "." get a second one (RFC 5321 section 4.5.2); the text already
// ends with CR LF, and the end-of-data line follows.
QByteArray dotStuffed(const QByteArray& source)
{
    QByteArray out;
    out.reserve(source.size() + 16);
    // True at the start, so a dot in the very first byte is doubled too: ".a\r\n" becomes
    // "..a\r\n.\r\n".
    bool lineStart = true;
    for (char c : source) {
        if (lineStart && c == '.')
            out += '.';
        out += c;
        lineStart = c == '\n';
    }
    // Without a line break before it, the closing dot would belong to the last text line and the
    // server would go on waiting for the end.
    if (!out.endsWith("\r\n"))
        out += "\r\n";
    out += ".\r\n";
    return out;
}

// Joins a fresh UUID to the sender's domain; "localhost" stands in when there is no "@" or nothing
// after it, so the right side is not left empty.
QString messageId(const QString& from)
{
    const qsizetype at = from.lastIndexOf(QLatin1Char('@'));
    QString domain = at >= 0 ? from.mid(at + 1).trimmed() : QString();
    if (domain.isEmpty())
        domain = QStringLiteral("localhost");
    return QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('@') + domain;
}

// Gives currentMessage something to refer to when the index lies outside the queue, as it does
// once the last message is done.
const EmailMessage kNoMessage;

} // namespace

SMTPSocket::SMTPSocket(QObject* parent) : QObject(parent), m_socket(new TCPSocket(this)), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &SMTPSocket::onTimeout);
    connect(m_socket, &TCPSocket::Connected, this, &SMTPSocket::onConnected);
    connect(m_socket, &TCPSocket::DataAvailable, this, &SMTPSocket::onData);
    // Until this signal clears the flag, onData treats an incoming byte as an answer that came too
    // early.
    connect(m_socket, &TCPSocket::SendComplete, this, [this] { m_unsent = false; });
    connect(m_socket, &TCPSocket::Error, this, &SMTPSocket::onSocketError);
}

SMTPSocket::~SMTPSocket() = default;

const EmailMessage& SMTPSocket::currentMessage() const
{
    return m_messageIndex >= 0 && m_messageIndex < m_messages.size() ? m_messages[m_messageIndex] : kNoMessage;
}

// A call during a running send is ignored. Sent messages stay in the queue, so a further call
// after the end starts again from the first one.
void SMTPSocket::SendMail()
{
    if (m_step != Step::Idle)
        return;
    m_step = Step::Connecting;
    m_reader.Clear();
    m_authMechanisms.clear();
    m_messageIndex = 0;
    m_hadServerError = false;
    m_unsent = false;
    m_lastError = 0;
    m_lastErrorText.clear();

    QString problem = m_messages.isEmpty() ? QStringLiteral("There is no message to send.") : QString();
    // Keeps the first problem found; a single message that cannot be sent holds back the whole
    // queue.
    for (const EmailMessage& m : m_messages) {
        if (problem.isEmpty())
            problem = m.Problem();
    }
    // The step remains Connecting until the queued call runs, so IsSending is already true. With
    // `this` as context, Qt drops the call if the socket is deleted first.
    if (!problem.isEmpty()) {
        // Refused before connecting, reported from the event loop like every other outcome.
        QMetaObject::invokeMethod(
            this, [this, problem] { failConnection(TCPSocket::OtherError, problem); }, Qt::QueuedConnection);
        return;
    }
    m_socket->Address = Address;
    m_socket->Port = Port > 0 ? Port : kDefaultPort;
    restartTimer();
    m_socket->Connect();
}

void SMTPSocket::restartTimer()
{
    // Starting a running timer begins its interval anew, so the limit covers one wait and not the
    // whole send. Writing a long message does not extend it; the next complete reply does.
    m_timer->start((TimeoutSeconds > 0 ? TimeoutSeconds : kDefaultTimeoutSeconds) * 1000);
}

void SMTPSocket::onConnected()
{
    // The server speaks first in SMTP, so nothing is sent until its 220 arrives.
    m_step = Step::Greeting;
    restartTimer();
}

void SMTPSocket::onData()
{
    m_reader.Append(m_socket->ReadAll());
    QPointer<SMTPSocket> self(this);
    // One arrival can hold several replies or a part of one, so the loop runs until the reader
    // wants more bytes or the send ends.
    for (;;) {
        // Every message was answered and QUIT is on its way: whatever the server says now, early or not, well formed
        // or not, changes nothing of the send's outcome.
        if (m_step == Step::Quit) {
            m_reader.Clear();
            return finish(false);
        }
        // The client sends one command at a time and waits for its answer: a byte that comes while the command
        // (or the message's text) is not yet handed to the system cannot answer it. A server that answers ahead
        // has not read what it answers, and a success so taken would claim a mail it never received.
        if (m_unsent && m_reader.HasUnread()) {
            failConnection(TCPSocket::OtherError, QStringLiteral("The mail server answered ") + stepName() +
                                                      QStringLiteral(" before it was sent."));
            return;
        }
        int code = 0;
        QStringList lines;
        QByteArray badLine;
        switch (m_reader.Next(&code, &lines, &badLine)) {
        case SMTPReplyReader::Result::NeedMore:
            // The timer is left alone here: a server that trickles bytes without completing a
            // reply still runs into the time-out.
            return;
        case SMTPReplyReader::Result::LineTooLong:
            failConnection(TCPSocket::OtherError, QStringLiteral("The mail server sent a reply line too long."));
            return;
        case SMTPReplyReader::Result::ReplyTooLong:
            failConnection(TCPSocket::OtherError, QStringLiteral("The mail server sent a reply too long."));
            return;
        case SMTPReplyReader::Result::Malformed:
            failConnection(TCPSocket::OtherError, QStringLiteral("Malformed reply of the mail server to ") +
                                                      stepName() + QStringLiteral(": ") + QString::fromUtf8(badLine));
            return;
        case SMTPReplyReader::Result::Reply:
            restartTimer();
            handleReply(code, lines);
            // The deletion test must come first, because m_step may be read only while the object
            // exists.
            if (!self || m_step == Step::Idle)
                return;
            break;
        }
    }
}

void SMTPSocket::handleReply(int code, const QStringList& lines)
{
    switch (m_step) {
    case Step::Greeting:
        if (code != 220)
            return refuse(code, lines);
        {
            const QString local = m_socket->LocalAddress();
            const QString literal = local.contains(QLatin1Char(':')) ? QStringLiteral("IPv6:") + local : local;
            m_authMechanisms.clear();
            send("EHLO [" + literal.toLatin1() + "]", Step::Ehlo);
        }
        return;
    case Step::Ehlo:
        // A refused EHLO is not recorded as an error; the dialogue falls back to HELO.
        if (code == 250)
            return afterEhlo(lines);
        {
            const QString local = m_socket->LocalAddress();
            send("HELO [" + local.toLatin1() + "]", Step::Helo);
        }
        return;
    case Step::Helo:
        if (code != 250)
            return refuse(code, lines);
        // A HELO reply lists no extensions, so the login is passed over.
        return startMessage();
    // Both login methods end with the same 235, whether the password went in the PLAIN token or as
    // the last LOGIN line.
    case Step::AuthPlain:
    case Step::AuthLoginPassword:
        if (code != 235)
            return refuse(code, lines);
        return startMessage();
    case Step::AuthLogin:
        // 334 asks for the next part of the login: the first one gets the user name, the second
        // the password.
        if (code != 334)
            return refuse(code, lines);
        return send(EncodeBase64(Username.toUtf8(), 0), Step::AuthLoginUser);
    case Step::AuthLoginUser:
        if (code != 334)
            return refuse(code, lines);
        return send(EncodeBase64(Password.toUtf8(), 0), Step::AuthLoginPassword);
    case Step::MailFrom:
        if (code != 250)
            return skipMessage(code, lines);
        return sendNextRecipient();
    case Step::RcptTo:
        // 251 means that the server will forward the mail, so it counts as accepted like 250.
        if (code == 250 || code == 251) {
            ++m_acceptedRecipients;
        } else if (!reportServerError(code, lines)) {
            return;
        }
        // Reached after a refusal as well: one bad recipient does not stop the others.
        return sendNextRecipient();
    case Step::Data:
        if (code != 354)
            return skipMessage(code, lines);
        // Set here and not through send(), which would add another CR LF after the end-of-data
        // line.
        m_step = Step::Content;
        m_unsent = true;
        m_socket->Write(dotStuffed(
            currentMessage().Source(QDateTime::currentDateTime(), messageId(currentMessage().SentFromAddress()))));
        return;
    case Step::Content: {
        QPointer<SMTPSocket> self(this);
        // The answer to the text closes the mail transaction either way, so the next MAIL FROM
        // follows without RSET. A refused text is reported and not tried again.
        if (code == 250) {
            emit MessageSent(currentMessage());
        } else {
            noteRefusal(code, lines);
            emit ServerError(code, lines.join(QLatin1Char(' ')), currentMessage());
        }
        if (self)
            afterMessage();
        return;
    }
    // The code is not examined; the queue moves on whatever the server says to RSET.
    case Step::Reset:
        return afterMessage();
    case Step::Quit:
        return finish(false);
    case Step::Idle:
    case Step::Connecting:
        return;
    }
}

void SMTPSocket::afterEhlo(const QStringList& lines)
{
    // "AUTH PLAIN LOGIN" (RFC 4954), or the older "AUTH=PLAIN LOGIN" some servers still send.
    for (const QString& line : lines) {
        // Upper case lets startAuth compare names exactly. Both prefixes are five characters long,
        // so "auth=plain login" leaves "PLAIN" and "LOGIN". Repeated names do not matter, since
        // startAuth just asks whether one is contained.
        const QString upper = line.toUpper();
        if (upper.startsWith(QStringLiteral("AUTH ")) || upper.startsWith(QStringLiteral("AUTH=")))
            m_authMechanisms += upper.mid(5).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    startAuth();
}

void SMTPSocket::startAuth()
{
    // PLAIN is preferred and needs one exchange where LOGIN needs three.
    if (!Username.isEmpty() && m_authMechanisms.contains(QStringLiteral("PLAIN"))) {
        // The part before the first NUL, the identity to act as, is left empty: user "u" with
        // password "p" gives the four bytes NUL, u, NUL, p before encoding.
        const QByteArray token = '\0' + Username.toUtf8() + '\0' + Password.toUtf8();
        return send("AUTH PLAIN " + EncodeBase64(token, 0), Step::AuthPlain);
    }
    if (!Username.isEmpty() && m_authMechanisms.contains(QStringLiteral("LOGIN")))
        return send("AUTH LOGIN", Step::AuthLogin);
    // Without a user name or a mechanism in common the mail is tried without login; the server may
    // then refuse MAIL FROM.
    startMessage();
}

void SMTPSocket::startMessage()
{
    const EmailMessage& m = currentMessage();
    // The recipient state starts afresh for each message, since the count of accepted ones later
    // decides between DATA and RSET.
    m_recipients = m.SentRecipients();
    m_recipientIndex = 0;
    m_acceptedRecipients = 0;
    for (const QString& problem : m.RefusedRecipients()) {
        if (!leaveOutRecipient(problem))
            return;
    }
    send("MAIL FROM:<" + m.SentFromAddress().toLatin1() + ">", Step::MailFrom);
}

void SMTPSocket::sendNextRecipient()
{
    if (m_recipientIndex < m_recipients.size()) {
        // The index moves on before the reply comes, so while a reply is awaited the recipient
        // concerned is at index - 1; noteRefusal relies on this.
        const QString to = m_recipients[m_recipientIndex++];
        return send("RCPT TO:<" + to.toUtf8() + ">", Step::RcptTo);
    }
    // One accepted recipient is enough: with three recipients and two refusals the text still goes
    // out. With none, RSET drops the sender given by MAIL FROM, and its reply leads to
    // afterMessage.
    if (m_acceptedRecipients > 0)
        return send("DATA", Step::Data);
    send("RSET", Step::Reset);
}

void SMTPSocket::afterMessage()
{
    ++m_messageIndex;
    // Further messages use the same connection and login.
    if (m_messageIndex < m_messages.size())
        return startMessage();
    send("QUIT", Step::Quit);
}

bool SMTPSocket::reportServerError(int code, const QStringList& lines)
{
    // Recorded before the signal, so a receiver can already read LastErrorText, and no member is
    // written after a possible deletion.
    noteRefusal(code, lines);
    QPointer<SMTPSocket> self(this);
    emit ServerError(code, lines.join(QLatin1Char(' ')), currentMessage());
    return !self.isNull();
}

bool SMTPSocket::leaveOutRecipient(const QString& problem)
{
    const QString text = problem + QStringLiteral(" It is left out.");
    // Follows the first-error rule of noteRefusal but writes its own text, because the server was
    // not asked about this recipient.
    if (!m_hadServerError) {
        m_lastError = TCPSocket::OtherError;
        m_lastErrorText = text;
    }
    m_hadServerError = true;
    QPointer<SMTPSocket> self(this);
    emit ServerError(kMailboxNameNotAllowed, text, currentMessage());
    return !self.isNull();
}

void SMTPSocket::noteRefusal(int code, const QStringList& lines)
{
    // The first refusal names the send's error; the send itself goes on where it can (other recipients, the
    // next message) and ends with Error.
    QString what = stepName();
    // Adds the address, as in "The mail server refused RCPT TO <c@d>: 550 No such user".
    if (m_step == Step::RcptTo && m_recipientIndex >= 1 && m_recipientIndex <= m_recipients.size())
        what += QStringLiteral(" <") + m_recipients[m_recipientIndex - 1] + QLatin1Char('>');
    if (!m_hadServerError) {
        m_lastError = TCPSocket::OtherError;
        m_lastErrorText = QStringLiteral("The mail server refused ") + what + QStringLiteral(": ") +
                          QString::number(code) + QLatin1Char(' ') + lines.join(QLatin1Char(' '));
    }
    // Stays set until the next SendMail, so finish raises Error even if later messages are
    // accepted.
    m_hadServerError = true;
}

void SMTPSocket::refuse(int code, const QStringList& lines)
{
    if (reportServerError(code, lines))
        send("QUIT", Step::Quit);
}

void SMTPSocket::skipMessage(int code, const QStringList& lines)
{
    if (reportServerError(code, lines))
        send("RSET", Step::Reset);
}

void SMTPSocket::send(const QByteArray& line, Step next)
{
    // Step and flag are set before Write: a SendComplete raised during the call would otherwise be
    // overwritten, and the proper answer would look premature.
    m_step = next;
    m_unsent = true;
    m_socket->Write(line + "\r\n");
}

void SMTPSocket::onSocketError(int code)
{
    // Idle means the outcome was already reported, so a late socket error must not report a second
    // one.
    if (m_step == Step::Idle)
        return;
    // A server that closes after our QUIT (with or without its 221) ends the send normally.
    if (m_step == Step::Quit)
        return finish(false);
    // The text is built before finish resets the step, so it names the step that failed.
    failConnection(code, QStringLiteral("The connection to the mail server failed during ") + stepName() +
                             QStringLiteral(" (error %1).").arg(code));
}

void SMTPSocket::onTimeout()
{
    if (m_step == Step::Idle)
        return;
    if (m_step == Step::Quit)
        return finish(false);
    failConnection(TCPSocket::OtherError,
                   QStringLiteral("The mail server did not answer in time during ") + stepName() + QStringLiteral("."));
}

void SMTPSocket::failConnection(int code, const QString& text)
{
    // Replaces a refusal noted earlier: when the connection breaks, that becomes the reported
    // error.
    m_lastError = code;
    m_lastErrorText = text;
    finish(true);
}

void SMTPSocket::finish(bool connectionFailed)
{
    // Idle comes before Close and the signals, so an error raised while closing is ignored and
    // receivers find IsSending false.
    m_step = Step::Idle;
    m_timer->stop();
    m_socket->Close();
    QPointer<SMTPSocket> self(this);
    // A refused step is a mail that did not (wholly) go out: it ends like a failed connection.
    if (connectionFailed || m_hadServerError)
        emit Error();
    else
        emit MailSent();
    if (!self)
        return;
    emit Finished();
    // Deletion is deferred because callers such as onData may still be on the stack.
    if (self && m_deleteWhenDone)
        deleteLater();
}

QString SMTPSocket::stepName() const
{
    // Has no default case, so a compiler that checks enum switches can point out a new Step
    // without a name.
    switch (m_step) {
    case Step::Idle:
        return QStringLiteral("idle");
    case Step::Connecting:
        return QStringLiteral("connect");
    case Step::Greeting:
        return QStringLiteral("the greeting");
    case Step::Ehlo:
        return QStringLiteral("EHLO");
    case Step::Helo:
        return QStringLiteral("HELO");
    case Step::AuthPlain:
        return QStringLiteral("AUTH PLAIN");
    case Step::AuthLogin:
    case Step::AuthLoginUser:
    case Step::AuthLoginPassword:
        return QStringLiteral("AUTH LOGIN");
    case Step::MailFrom:
        return QStringLiteral("MAIL FROM");
    case Step::RcptTo:
        return QStringLiteral("RCPT TO");
    case Step::Data:
        return QStringLiteral("DATA");
    case Step::Content:
        return QStringLiteral("the message text");
    case Step::Reset:
        return QStringLiteral("RSET");
    case Step::Quit:
        return QStringLiteral("QUIT");
    }
    return {};
}

} // namespace platform
