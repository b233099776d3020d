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

} // namespace

QString AsciiMailAddress(const QString& address, QString* problem)
{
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
        const QByteArray domain = QUrl::toAce(address.mid(at + 1));
        if (domain.isEmpty()) {
            *problem = QStringLiteral("The domain of the address \"%1\" has no ASCII form.").arg(shown(address));
            return {};
        }
        ascii = local.toString() + QLatin1Char('@') + QString::fromLatin1(domain);
    }
    if (ascii.size() > kMaxMailAddressLength) {
        *problem = QStringLiteral("The address \"%1\" is longer than %2 characters.")
                       .arg(shown(address))
                       .arg(kMaxMailAddressLength);
        return {};
    }
    return ascii;
}

} // namespace platform
