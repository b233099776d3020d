#pragma once
// One mail to send: sender, recipients, subject, body text and the extra header lines (InternetHeaders).
// The subject and the body go out as they are given (already encoded by the caller where needed); the
// SMTP client adds From, To, Subject, Date, Message-ID and MIME-Version unless the header list has them.
#include "platform/mail/internet_headers.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace platform {

class EmailMessage
{
public:
    QString FromAddress;
    QString Subject;
    QString BodyText; // the one body part; line ends are sent as CR LF
    InternetHeaders Headers;

    void AddRecipient(const QString& address) { m_recipients.append(address); }
    const QStringList& Recipients() const { return m_recipients; }

    // The recipients that will be used: blanks (space, TAB) trimmed at both ends, empty ones left out.
    QStringList CleanRecipients() const;

    // Empty when the message can be sent; otherwise why not (an address with CR, LF, NUL, "<" or ">", a sender
    // that is no address by its form, an address that has no ASCII form or is too long (mail_address.h), or no
    // recipient left).
    QString Problem() const;
    // Why each recipient that is no address by its form (MailAddressFormProblem) is left out of the message.
    QStringList RefusedRecipients() const;

    // The sender and the recipients as they are sent, in the envelope and the header lines: trimmed, in their
    // ASCII form, without the recipients left out. Only for a message without a Problem.
    QString SentFromAddress() const;
    QStringList SentRecipients() const;

    // The DATA text: header lines then a blank line then the body, lines ended by CR LF, without the
    // dot-stuffing and the final "." that the SMTP dialogue adds.
    QByteArray Source(const QDateTime& date, const QString& messageId) const;

    // `text` without spaces and TABs at both ends (CR and LF stay, so that the address check sees them).
    static QString TrimBlanks(const QString& text);
    // True when `address` may go into MAIL FROM or RCPT TO.
    static bool IsSafeAddress(const QString& address);

private:
    QStringList m_recipients;
};

} // namespace platform
