/*
 * Judges and converts mail addresses as plain text, in two functions that do not call each other:
 * one finds faults of form, the other produces the ASCII form. Both split at the last "@", because
 * a quoted local part may contain one itself.
 */
#include "platform/mail/mail_address.h"

#include <QUrl>

namespace platform {

namespace {

bool isAscii(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0x7F)
            return false;
    }
    return true;
}

// The address as an error text quotes it: at most its first 64 characters.
QString shown(const QString& address)
{
    return address.size() <= 64 ? address : address.left(64) + QStringLiteral("...");
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// A blank in the local part outside a quoted string ("\"b c\"" is one word; a backslash in it escapes the next
// character).
bool hasUnquotedBlank(QStringView local)
{
    bool quoted = false;
    for (qsizetype i = 0; i < local.size(); ++i) {
        const QChar c = local[i];
        if (quoted && c == u'\\') {
            // Skips the escaped character, so in "a\"b c" (with its outer quotes) the inner quote
            // does not end the quoted string and the blank still counts as quoted.
            ++i;
        } else if (c == u'"') {
            quoted = !quoted;
        } else if (!quoted && isBlank(c)) {
            return true;
        }
    }
    return false;
}

} // namespace

QString MailAddressFormProblem(const QString& address)
{
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    // Without "@" the whole text is treated as the local part.
    if (hasUnquotedBlank(QStringView(address).left(at < 0 ? address.size() : at)))
        return QStringLiteral("The address \"%1\" has a blank outside quotes before its domain.").arg(shown(address));
    if (at < 0)
        return {};
    const QStringView domain = QStringView(address).mid(at + 1);
    if (domain.startsWith(u'['))
        return {};
    for (const QStringView label : domain.split(u'.')) {
        if (label.isEmpty())
            return QStringLiteral("The address \"%1\" has an empty label in its domain.").arg(shown(address));
        if (label.startsWith(u'-') || label.endsWith(u'-'))
            return QStringLiteral("The address \"%1\" has a domain label that begins or ends with \"-\".")
                .arg(shown(address));
    }
    return {};
}

QString AsciiMailAddress(const QString& address, QString* problem)
{
    // Cleared first, so an empty result with an empty problem can only mean that the address was
    // empty.
    problem->clear();
    QString ascii = address;
    if (!isAscii(address)) {
        const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
        const QStringView local = QStringView(address).left(at < 0 ? address.size() : at);
        if (at < 0 || !isAscii(local)) {
            *problem =
                QStringLiteral("The address \"%1\" has characters beyond ASCII before its domain.").arg(shown(address));
            return {};
        }
        // An empty result is how toAce reports a domain it cannot convert.
        const QByteArray domain = QUrl::toAce(address.mid(at + 1));
        if (domain.isEmpty()) {
            *problem = QStringLiteral("The domain of the address \"%1\" has no ASCII form.").arg(shown(address));
            return {};
        }
        ascii = local.toString() + QLatin1Char('@') + QString::fromLatin1(domain);
    }
    // Measured after the conversion, which can lengthen a domain: "bücher" has 6 characters,
    // "xn--bcher-kva" has 13.
    if (ascii.size() > kMaxMailAddressLength) {
        *problem = QStringLiteral("The address \"%1\" is longer than %2 characters.")
                       .arg(shown(address))
                       .arg(kMaxMailAddressLength);
        return {};
    }
    return ascii;
}

} // namespace platform
