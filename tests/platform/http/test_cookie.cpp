// Cookies received in "Set-Cookie" fields: parsing, the domain and path rules, and expiry.
#include "platform/http/http_cookie.h"

#include <gtest/gtest.h>

using platform::HTTPCookie;

namespace {

struct Request
{
    QString domain = QStringLiteral(".www2.example.com");
    QString path = QStringLiteral("/dir");
    QString requestPath = QStringLiteral("/dir/page.html");
};

} // namespace

TEST(HTTPCookie, AcceptanceTable)
{
    struct Case
    {
        const char* text;
        bool accepted;
        Request request = {};
    };
    const Request byIP{QStringLiteral("192.168.1.2"), QStringLiteral("/"), QStringLiteral("/")};
    const Request dotless{QStringLiteral(".intranet"), QStringLiteral("/"), QStringLiteral("/")};
    const Case cases[] = {
        {"id=1", true},
        {"id=1; max-age=0", false},
        {"id=1; max-age=soon", false}, // not a number: 0 seconds
        {"id=1; max-age=3600", true},
        {"id=1; expires=Wed, 09-Jun-2100 10:18:14 GMT", true},
        {"id=1; expires=Wed, 09-Jun-21 10:18:14 GMT", false},             // two-digit year: 2021, long past
        {"id=1; expires=Wed, 09 Jun 2100 10:18:14 GMT", false},           // not the dashed form: unreadable
        {"id=1; expires=09-Jun-2100 10:18:14 GMT", false},                // no weekday comma: unreadable
        {"id=1; max-age=0; expires=Wed, 09-Jun-2100 10:18:14 GMT", true}, // the later one decides
        {"id=1; expires=Wed, 09-Jun-2100 10:18:14 GMT; max-age=0", false},
        {"id=1; path=/other", false},
        {"id=1; path=/di", true},                      // a plain text prefix
        {"id=1; domain=example.com", false},           // no leading "."
        {"id=1; domain=.example.com", true},           // a parent domain of the host
        {"id=1; domain=.com", false},                  // two parts
        {"id=1; domain=.example.com ; path=/", false}, // the blank stays in the domain
        {"id=1", true, byIP},
        {"id=1; domain=192.168.1.2", true, byIP},
        {"id=1", false, dotless},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        HTTPCookie cookie;
        EXPECT_EQ(cookie.Parse(QString::fromLatin1(c.text), c.request.domain, c.request.path, c.request.requestPath),
                  c.accepted);
    }
}

TEST(HTTPCookie, ParsedProperties)
{
    HTTPCookie c;
    c.Parse(QStringLiteral("  \"na\"me=v=\"a\"l ; secure; version=1; comment=x; flag"),
            QStringLiteral(".h.example.org"), QStringLiteral("/a/"), QStringLiteral("/a/b"));
    EXPECT_EQ(c.Name, QStringLiteral("name"));
    EXPECT_EQ(c.Value, QStringLiteral("v=al ")); // quotes removed everywhere, the trailing blank kept
    EXPECT_TRUE(c.Secure);
    EXPECT_FALSE(c.Expires.has_value());
    EXPECT_FALSE(c.Expired());
    EXPECT_EQ(c.Domain, QStringLiteral(".h.example.org"));
    EXPECT_EQ(c.Path, QStringLiteral("/a"));
    EXPECT_EQ(c.Data(), QStringLiteral("name=v=al "));

    HTTPCookie bare;
    bare.Parse(QStringLiteral("flag; path="), QStringLiteral(".h.example.org"), QStringLiteral("/a"),
               QStringLiteral("/a"));
    EXPECT_EQ(bare.Name, QStringLiteral("flag"));
    EXPECT_EQ(bare.Value, QString());
    EXPECT_EQ(bare.Path, QStringLiteral("/")); // an empty path attribute gives "/", not the default

    HTTPCookie other = c;
    other.Value = QStringLiteral("different");
    other.Secure = false;
    EXPECT_TRUE(c.Compare(other));
    other.Path = QStringLiteral("/b");
    EXPECT_FALSE(c.Compare(other));
}

TEST(HTTPCookie, ExpiresIsReadInUtc)
{
    HTTPCookie c;
    c.SetDate(QStringLiteral("Wed, 09-Jun-2021 10:18:14 GMT"), false);
    ASSERT_TRUE(c.Expires.has_value());
    EXPECT_EQ(c.Expires->toSecsSinceEpoch(), 1623233894);
    EXPECT_TRUE(c.Expired());
}

TEST(HTTPCookie, CleanPathTable)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", "/"}, {"/", "/"}, {"dir/", "/dir"}, {"/a//", "/a/"}, {"  /x  ", "/x"},
    };
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(HTTPCookie::CleanPath(QString::fromLatin1(path)), QString::fromLatin1(expected));
    }
}
