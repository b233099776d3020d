// BasicHTTP's encoders (percent-encoding of paths and form fields, Base64 of credentials) and its forms.
#include "platform/http/basic_http.h"

#include "platform/mail/encoders.h"

namespace platform {

namespace {

// '+' belongs here because FormEncode writes it for a space and needs it to pass URLEncode
// unescaped.
bool isUnreserved(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           QByteArrayView("$-_.+!*(),").contains(c);
}

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

// Works on single UTF-8 bytes. With keepEscapes a '%' followed by two hex digits stays, so "a%20b"
// is unchanged, while "100%" becomes "100%25".
QString BasicHTTP::URLEncode(const QString& text, bool keepEscapes, bool keepReserved)
{
    // Characters beyond ASCII are escaped byte by byte in UTF-8.
    const QByteArray bytes = text.toUtf8();
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (isUnreserved(c)) {
            out += c;
        } else if (c == '%' && keepEscapes && i + 2 < bytes.size() && isHex(bytes[i + 1]) && isHex(bytes[i + 2])) {
            out += c;
        } else if (keepReserved && QByteArrayView(";/?:@=&").contains(c)) {
            out += c;
        } else {
            out += '%';
            // The cast keeps bytes above 0x7F from counting as negative, and the padding ensures
            // two digits: "é" becomes "%C3%A9", a line feed "%0A".
            out += QByteArray::number(static_cast<unsigned char>(c), 16).toUpper().rightJustified(2, '0');
        }
    }
    return QString::fromLatin1(out);
}

QString BasicHTTP::FormEncode(const QString& text)
{
    QString t = text;
    // Plus signs must be escaped before spaces turn into '+', or both would end up as "%2B": "a+b
    // c" gives "a%2Bb+c".
    t.replace(QLatin1Char('+'), QLatin1String("%2B"));
    t.replace(QLatin1Char(' '), QLatin1Char('+'));
    // A lone CR or LF becomes CR LF. Text that already holds a pair skips this loop, which would
    // turn each half into a pair of its own.
    if (!t.contains(QLatin1String("\r\n"))) {
        QString lines;
        for (QChar c : t) {
            if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
                lines += QLatin1String("\r\n");
            else
                lines += c;
        }
        t = lines;
    }
    return URLEncode(t, true, false);
}

QString BasicHTTP::Base64(const QString& text)
{
    return QString::fromLatin1(EncodeBase64(text.toUtf8(), 0));
}

void BasicHTTP::SetForm(const QStringList& names, const QStringList& values, bool post)
{
    FormContentType = QStringLiteral("application/x-www-form-urlencoded");
    SendFormAfter = post;
    if (post)
        Command = QStringLiteral("POST");
    for (qsizetype i = 0; i < names.size(); ++i) {
        // Past the end of a shorter list value(i) yields an empty string, so a name without a
        // value is skipped.
        const QString value = values.value(i);
        if (names[i].isEmpty() || value.isEmpty())
            continue;
        if (i != 0)
            FormData += '&';
        // URLEncode returns ASCII only, so toLatin1 loses nothing.
        FormData += (FormEncode(names[i]) + QLatin1Char('=') + FormEncode(value)).toLatin1();
    }
}

void BasicHTTP::SetFormDirectly(const QString& contentType, const QByteArray& data, bool post)
{
    FormContentType = contentType;
    FormData = data;
    SendFormAfter = post;
    // A body goes with POST, never with GET.
    if (post)
        Command = QStringLiteral("POST");
}

void BasicHTTP::ClearForm()
{
    FormData.clear();
    Command.clear();
}

} // namespace platform
