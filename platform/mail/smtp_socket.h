#pragma once
// SMTPSocket: sends a queue of EmailMessage over one SMTP connection (RFC 5321) on a TCPSocket.
//
//   S: 220 mail.example.org ESMTP          C: EHLO [192.0.2.7]   (HELO when EHLO is refused)
//   S: 250-AUTH PLAIN LOGIN                C: AUTH PLAIN <base64>  or  AUTH LOGIN, user, password
//   C: MAIL FROM:<a@b>  C: RCPT TO:<c@d> ...  C: DATA  S: 354  C: <dot-stuffed text> "."  ...  C: QUIT
//
// Events are never raised inside SendMail: they come from the event loop afterwards.
//   MessageSent(message)        the server accepted one message
//   ServerError(code, text, m)  the server refused a step (m: the message concerned, empty before MAIL);
//                               a refused recipient is skipped, a message none of whose recipients was
//                               accepted is dropped, a refusal before the first message ends the send. A
//                               recipient whose address is no address by its form (mail_address.h) is left
//                               out and reported the same way (code 553, before its message's MAIL FROM)
//   MailSent()                  the queue is done and every message was accepted (once the last message's text
//                               was answered 250, nothing the server says or does afterwards changes that)
//   Error()                     the mail did not wholly go out, raised once when the send ends:
//                               LastErrorCode gives the TCPSocket code (102 the server closed the
//                               connection, 103 it could not be reached, 100 other: a time-out, a message
//                               that cannot be sent (an address with CR, LF, NUL, "<" or ">", one with
//                               characters beyond ASCII before its domain or longer than 254 characters
//                               in its ASCII form, a sender that is no address by its form, or no
//                               recipient left, checked before connecting), a reply that comes before the
//                               command (or the message's text) it would answer was sent, or a step
//                               the server refused with a 4xx or 5xx reply (AUTH, MAIL, a recipient, DATA,
//                               the end of the data), LastErrorText then naming the first refused step and
//                               the server's reply)
//   Finished()                  always last, once per SendMail
// With SetDeleteWhenDone(true) the socket deletes itself after Finished, so whoever starts a send need not
// keep it alive.
#include "platform/mail/email_message.h"
#include "platform/mail/smtp_reply_reader.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QTimer;

namespace platform {

class TCPSocket;

class SMTPSocket : public QObject
{
    Q_OBJECT
public:
    explicit SMTPSocket(QObject* parent = nullptr);
    ~SMTPSocket() override;

    QString Address;  // the server
    int Port = 25;    // 0 or less means 25
    QString Username; // AUTH is used when it is not empty and the server offers PLAIN or LOGIN
    QString Password;
    int TimeoutSeconds = 60; // no reply for that long ends the send with Error (100)

    void AppendMessage(const EmailMessage& message) { m_messages.append(message); }
    const QList<EmailMessage>& Messages() const { return m_messages; }
    void SetDeleteWhenDone(bool on) { m_deleteWhenDone = on; }

    // Connects and sends the queue. Returns at once; the outcome comes by events.
    void SendMail();
    bool IsSending() const { return m_step != Step::Idle; }
    int LastErrorCode() const { return m_lastError; }
    QString LastErrorText() const { return m_lastErrorText; }

signals:
    void MessageSent(const platform::EmailMessage& message);
    void MailSent();
    void ServerError(int code, const QString& text, const platform::EmailMessage& message);
    void Error();
    void Finished();

private:
    enum class Step {
        Idle,
        Connecting,
        Greeting,
        Ehlo,
        Helo,
        AuthPlain,
        AuthLogin,
        AuthLoginUser,
        AuthLoginPassword,
        MailFrom,
        RcptTo,
        Data,
        Content,
        Reset,
        Quit
    };

    void onConnected();
    void onData();
    void onSocketError(int code);
    void onTimeout();
    void restartTimer();
    void handleReply(int code, const QStringList& lines);
    void afterEhlo(const QStringList& lines);
    void startAuth();
    void startMessage();
    void sendNextRecipient();
    void afterMessage();
    // Reports a refused command; false when a receiver deleted the socket meanwhile.
    bool reportServerError(int code, const QStringList& lines);
    // Reports a recipient left out of the current message for its address's form, as one the server refused;
    // false when a receiver deleted the socket meanwhile.
    bool leaveOutRecipient(const QString& problem);
    // Records a refused step as the send's error (the first one gives LastErrorCode and LastErrorText).
    void noteRefusal(int code, const QStringList& lines);
    // The server refused the session: QUIT.
    void refuse(int code, const QStringList& lines);
    // The server refused the current message: RSET and go on with the next one.
    void skipMessage(int code, const QStringList& lines);
    void send(const QByteArray& line, Step next);
    void failConnection(int code, const QString& text);
    void finish(bool connectionFailed);
    QString stepName() const;
    const EmailMessage& currentMessage() const;

    TCPSocket* m_socket = nullptr;
    QTimer* m_timer = nullptr;
    QList<EmailMessage> m_messages;
    Step m_step = Step::Idle;
    SMTPReplyReader m_reader;
    QStringList m_authMechanisms;
    int m_messageIndex = 0;
    QStringList m_recipients;
    int m_recipientIndex = 0;
    int m_acceptedRecipients = 0;
    bool m_hadServerError = false;
    bool m_unsent = false; // the last command (or the message's text) is not wholly handed to the system yet
    bool m_deleteWhenDone = false;
    int m_lastError = 0;
    QString m_lastErrorText;
};

} // namespace platform
