#pragma once
// HTTPCookie: one cookie from a "Set-Cookie" field, parsed against the request's default domain and path, and
// accepted only when it applies to that request and has not expired.
#include <QDateTime>
#include <QString>
#include <optional>

namespace platform {

class HTTPCookie
{
public:
    QString Name;
    std::optional<QDateTime> Expires; // none: no expiry
    QString Domain;                   // begins with "." or is a dotted IPv4 address (in an accepted cookie)
    QString Path;                     // begins with "/", no trailing "/" (but "/" itself)
    QString Value;
    bool Secure = false;

    // Name "=" Value.
    QString Data() const;
    // True when the cookie applies to a request to that host and path.
    bool Match(const QString& host, const QString& path) const;
    // Fills every property from a "Set-Cookie" value; true when the cookie is accepted for the request.
    bool Parse(const QString& text, const QString& defaultDomain, const QString& defaultPath,
               const QString& requestPath);
    // From an "expires" date ("Wdy, DD-Mon-YYYY HH:MM:SS GMT", read in UTC; a two-digit year 70-99 is 19xx,
    // 00-69 is 20xx) or from a "max-age" number of seconds.
    void SetDate(const QString& text, bool isMaxAge);
    // True when Expires is set and lies at or before now.
    bool Expired() const;
    // Trimmed, without one trailing "/" (but for "/"), with a leading "/".
    static QString CleanPath(const QString& path);
    // Same Name, Domain and Path.
    bool Compare(const HTTPCookie& other) const;
};

} // namespace platform
