/*
 * Checks a mail's addresses and builds the text that is sent. Problem comes first: the Sent
 * methods discard conversion errors, so they and Source rely on its having returned an empty text.
 * Recipients pass through CleanRecipients and are then divided by one test of form, with
 * RefusedRecipients explaining those left out and SentRecipients converting the rest. Source joins
 * the header lines, a blank line and the body.
 */
#include "platform/mail/email_message.h"

#include "platform/mail/mail_address.h"

#include <QLocale>

namespace platform {

QString EmailMessage::TrimBlanks(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(start, end - start);
}

QStringList EmailMessage::CleanRecipients() const
{
    QStringList out;
    for (const QString& r : m_recipients) {
        const QString t = TrimBlanks(r);
        if (!t.isEmpty())
            out.append(t);
    }
    return out;
}

// CR or LF would end the SMTP command line early, and "<" and ">" delimit the address there, so
// none of them may occur inside it.
bool EmailMessage::IsSafeAddress(const QString& address)
{
    for (QChar c : address) {
        if (c == u'\r' || c == u'\n' || c == QChar(0) || c == u'<' || c == u'>')
            return false;
    }
    return true;
}

QString EmailMessage::Problem() const
{
    const QString from = TrimBlanks(FromAddress);
    if (!IsSafeAddress(from))
        return QStringLiteral("The sender address holds a character that is not allowed.");
    // Checks the list as it was added; TrimBlanks leaves CR and LF in place, so trimming would not
    // hide them.
    for (const QString& r : m_recipients) {
        if (!IsSafeAddress(r))
            return QStringLiteral("A recipient address holds a character that is not allowed.");
    }
    const QStringList clean = CleanRecipients();
    if (clean.isEmpty())
        return QStringLiteral("The message has no recipient.");
    QString problem = MailAddressFormProblem(from);
    if (!problem.isEmpty())
        return problem;
    const QStringList refused = RefusedRecipients();
    // Each refused recipient adds exactly one text, so equal sizes mean that nobody is left. When
    // only some are refused, the message still goes to the others.
    if (refused.size() == clean.size())
        return refused.first(); // no recipient is left
    // Called only for the problem it may report; the converted address is built again when
    // sending. The loop stops at the first problem and passes over recipients that will not be
    // sent to.
    AsciiMailAddress(from, &problem);
    for (qsizetype i = 0; i < clean.size() && problem.isEmpty(); ++i) {
        if (MailAddressFormProblem(clean[i]).isEmpty())
            AsciiMailAddress(clean[i], &problem);
    }
    return problem;
}

QStringList EmailMessage::RefusedRecipients() const
{
    QStringList out;
    for (const QString& r : CleanRecipients()) {
        const QString problem = MailAddressFormProblem(r);
        if (!problem.isEmpty())
            out.append(problem);
    }
    return out;
}

QString EmailMessage::SentFromAddress() const
{
    QString problem;
    return AsciiMailAddress(TrimBlanks(FromAddress), &problem);
}

QStringList EmailMessage::SentRecipients() const
{
    QStringList out;
    QString problem;
    for (const QString& r : CleanRecipients()) {
        // The same test as in RefusedRecipients, so each clean recipient lands in exactly one of
        // the two lists.
        if (MailAddressFormProblem(r).isEmpty())
            out.append(AsciiMailAddress(r, &problem));
    }
    return out;
}

namespace {

constexpr qsizetype kFoldAt = 76;

// One header line, folded (RFC 5322 section 2.2.3: CR LF before a blank) where it would pass 76 characters
// and a blank allows it, so that a long recipient list never passes SMTP's line limit.
QByteArray headerLine(const QString& name, const QString& value)
{
    const QByteArray full =
        InternetHeaders::CleanName(name).toUtf8() + ": " + InternetHeaders::CleanValue(value).toUtf8();
    QByteArray out;
    qsizetype lineStart = 0;
    qsizetype lastBlank = -1;
    for (qsizetype i = 0; i < full.size(); ++i) {
        // Folds at the last blank seen, not at the limit itself: with blanks at 40 and 70,
        // reaching byte 76 ends the line before byte 70, and that blank opens the next line as
        // folding requires. A stretch without a blank stays whole, however long. Cutting only at
        // spaces never splits a UTF-8 sequence.
        if (i - lineStart >= kFoldAt && lastBlank > lineStart) {
            out += full.mid(lineStart, lastBlank - lineStart) + "\r\n";
            lineStart = lastBlank;
            lastBlank = -1;
        }
        // A blank right after a colon is no folding point, which keeps the start of the value on
        // the line of the field name.
        if (full[i] == ' ' && i > 0 && full[i - 1] != ':')
            lastBlank = i;
    }
    out += full.mid(lineStart) + "\r\n";
    return out;
}

// Body lines end with CR LF whatever the caller used (CR LF, CR or LF).
QByteArray crlfLines(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size() + text.size() / 32 + 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            // Skips the LF of a pair, which would otherwise count as a second line end.
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

// "Thu, 17 Dec 2026 03:23:46 +0100" (RFC 5322 section 3.3), English names whatever the locale.
QString rfc5322Date(const QDateTime& date)
{
    const int offset = date.offsetFromUtc() / 60;
    // Division and remainder work on the magnitude so that the sign appears once: -210 minutes
    // gives "-0330".
    const int magnitude = offset < 0 ? -offset : offset;
    return QLocale::c().toString(date, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss ")) +
           QLatin1Char(offset < 0 ? '-' : '+') +
           QStringLiteral("%1%2")
               .arg(magnitude / 60, 2, 10, QLatin1Char('0'))
               .arg(magnitude % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

QByteArray EmailMessage::Source(const QDateTime& date, const QString& messageId) const
{
    QByteArray out;
    // A field the caller put in Headers replaces the built one, so it is not sent twice; it is
    // written by the loop further down.
    auto own = [&](const char* name, const QString& value) {
        if (!Headers.HasHeader(QString::fromLatin1(name)))
            out += headerLine(QString::fromLatin1(name), value);
    };
    own("Date", rfc5322Date(date));
    own("From", SentFromAddress());
    own("To", SentRecipients().join(QStringLiteral(", ")));
    own("Subject", Subject);
    own("Message-ID", QLatin1Char('<') + messageId + QLatin1Char('>'));
    own("MIME-Version", QStringLiteral("1.0"));
    for (int i = 0; i < Headers.Count(); ++i)
        out += headerLine(Headers.Name(i), Headers.Value(i));
    out += "\r\n";
    QByteArray body = crlfLines(BodyText.toUtf8());
    // Text without a final line end gets one; an empty body stays empty, and the source then ends
    // with the blank line.
    if (!body.isEmpty() && !body.endsWith("\r\n"))
        body += "\r\n";
    out += body;
    return out;
}

} // namespace platform
