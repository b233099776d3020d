/*
 * Reads one received cookie text into its parts, decides whether it applies to a request, and
 * gives it back as a name and value pair. Parse first resets every field, then reads the
 * attributes, with SetDate turning either expiry form into one UTC time and CleanPath normalising
 * paths. It fills a missing domain and path from the defaults and returns the verdict of Match. A
 * rejected cookie keeps what was parsed, so the fields have to be read together with that result.
 */
#include "platform/http/http_cookie.h"

#include "platform/http/http_module.h"

#include <QStringList>

namespace platform {

using HTTPModule::SameWord;

QString HTTPCookie::Data() const
{
    return Name + QLatin1Char('=') + Value;
}

bool HTTPCookie::Match(const QString& host, const QString& path) const
{
    if (Expired())
        return false;
    // The request path gets the same normal form as a parsed Path, so a request for "/docs/" still
    // matches a cookie for "/docs".
    if (!CleanPath(path).startsWith(Path))
        return false;
    if (!Domain.startsWith(QLatin1Char('.')) && !HTTPModule::IsIP(Domain))
        return false;
    // A leading dot makes an empty first part: ".com" splits into 2 parts and is turned down,
    // ".example.com" into 3 and passes.
    if (Domain.split(QLatin1Char('.')).size() <= 2)
        return false;
    // The compared tail includes the dot, so "shop.example.com" matches ".example.com" while
    // "myexample.com" does not.
    if (host.size() < Domain.size() || !SameWord(QStringView(host).right(Domain.size()), Domain))
        return false;
    return true;
}

bool HTTPCookie::Parse(const QString& text, const QString& defaultDomain, const QString& defaultPath,
                       const QString& requestPath)
{
    Name.clear();
    Domain.clear();
    Path.clear();
    Value.clear();
    Secure = false;
    Expires.reset();

    QString cleaned = text.trimmed();
    cleaned.remove(QLatin1Char('"'));
    const QStringList parts = cleaned.split(QLatin1Char(';'));
    auto withoutLeadingBlanks = [](const QString& s) {
        qsizetype i = 0;
        while (i < s.size() && s[i].isSpace())
            ++i;
        return s.mid(i);
    };
    const QString first = withoutLeadingBlanks(parts.value(0));
    // Only the first "=" separates: "a=b=c" gives the name "a" and the value "b=c".
    const qsizetype eq = first.indexOf(QLatin1Char('='));
    Name = eq < 0 ? first : first.left(eq);
    Value = eq < 0 ? QString() : first.mid(eq + 1);

    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString part = withoutLeadingBlanks(parts[i]);
        const qsizetype at = part.indexOf(QLatin1Char('='));
        QString name = at < 0 ? QString() : part.left(at);
        const QString value = at < 0 ? QString() : part.mid(at + 1);
        // Other attributes without "=" keep an empty name, which matches no branch below, and are
        // ignored.
        if (at < 0 && SameWord(part, u"secure"))
            name = QStringLiteral("secure");
        if (SameWord(name, u"expires"))
            SetDate(value, false);
        else if (SameWord(name, u"path"))
            Path = CleanPath(value);
        else if (SameWord(name, u"domain"))
            Domain = value;
        else if (SameWord(name, u"max-age"))
            SetDate(value, true);
        else if (SameWord(name, u"secure"))
            Secure = true;
    }
    if (Domain.isEmpty())
        Domain = defaultDomain;
    // "path=" was already stored as "/", so the default does not replace it.
    if (Path.isEmpty())
        Path = CleanPath(defaultPath);
    return Match(defaultDomain, requestPath);
}

void HTTPCookie::SetDate(const QString& text, bool isMaxAge)
{
    if (isMaxAge) {
        // LeadingReal reads no sign, so "-1" gives 0 seconds and the cookie expires at once.
        const double seconds = HTTPModule::LeadingReal(text);
        Expires = QDateTime::currentDateTimeUtc().addMSecs(qint64(seconds * 1000.0));
        return;
    }
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // "Wed, 09-Jun-2021 10:18:14 GMT" splits at the dashes into "09", "Jun" and "2021 10:18:14
    // GMT"; the first space of the last piece then parts year from clock. Without a comma nothing
    // is left, and the date ends up invalid.
    const QString rest = HTTPModule::GetAfter(text, QStringLiteral(",")).trimmed();
    const QStringList dashes = rest.split(QLatin1Char('-'));
    const int day = int(HTTPModule::LeadingNumber(dashes.value(0)));
    // Stays 0 when no month name matches, which makes the QDate below invalid.
    int month = 0;
    for (int m = 0; m < 12; ++m) {
        if (SameWord(dashes.value(1), QString::fromLatin1(kMonths[m])))
            month = m + 1;
    }
    const QString afterMonth = dashes.size() > 2 ? QStringList(dashes.mid(2)).join(QLatin1Char('-')) : QString();
    const qsizetype space = afterMonth.indexOf(QLatin1Char(' '));
    const QString yearText = space < 0 ? afterMonth : afterMonth.left(space);
    int year = int(HTTPModule::LeadingNumber(yearText));
    if (yearText.trimmed().size() == 2)
        year += year >= 70 ? 1900 : 2000;
    const QString clock = space < 0 ? QString() : afterMonth.mid(space + 1);
    const QStringList hms = clock.section(QLatin1Char(' '), 0, 0).split(QLatin1Char(':'));
    const int hour = int(HTTPModule::LeadingNumber(hms.value(0)));
    const int minute = int(HTTPModule::LeadingNumber(hms.value(1)));
    const int second = int(HTTPModule::LeadingNumber(hms.value(2)));

    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid()) {
        // An unreadable date lies at the start of the epoch: the cookie counts as expired.
        Expires = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
        return;
    }
    Expires = QDateTime(date, time, Qt::UTC);
}

bool HTTPCookie::Expired() const
{
    return Expires.has_value() && Expires->toSecsSinceEpoch() <= QDateTime::currentSecsSinceEpoch();
}

QString HTTPCookie::CleanPath(const QString& path)
{
    QString out = path.trimmed();
    // The size test keeps "/" itself; an empty path becomes "/" through the prepend below.
    if (out.endsWith(QLatin1Char('/')) && out.size() > 1)
        out.chop(1);
    if (!out.startsWith(QLatin1Char('/')))
        out.prepend(QLatin1Char('/'));
    return out;
}

bool HTTPCookie::Compare(const HTTPCookie& other) const
{
    return Name == other.Name && Domain == other.Domain && Path == other.Path;
}

} // namespace platform
