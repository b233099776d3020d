// The HTTP client's text handling without a network: the header list, the small text functions, the
// encoders and the User-Agent.
#include "platform/http/basic_http.h"
#include "platform/http/http_headers.h"
#include "platform/http/http_module.h"

#include <gtest/gtest.h>

using platform::BasicHTTP;
using platform::HTTPHeaders;
namespace HTTPModule = platform::HTTPModule;

// Data writes the fields in the order they were added, each with its own CR LF, so a header built
// from it still needs its closing blank line from elsewhere.
TEST(HTTPHeaders, AddTrimsAndDataWritesEachFieldWithCrLfAndNoBlankLine)
{
    HTTPHeaders h;
    EXPECT_EQ(h.Data(), QString());
    // Add trims the value on both sides; the single blank after the colon in the output is the one
    // Data writes.
    h.Add(QStringLiteral("Host"), QStringLiteral("  example  "));
    h.Add(QStringLiteral("Accept"), QStringLiteral("*/*"));
    EXPECT_EQ(h.Data(), QStringLiteral("Host: example\r\nAccept: */*\r\n"));
    h.Clear();
    EXPECT_EQ(h.Count(), 0);
    EXPECT_EQ(h.Data(), QString());
    EXPECT_EQ(h.Field.size(), 1); // position 0 stays, belonging to no entry
}

// A response may carry several Set-Cookie fields, so the list keeps repeated names as separate
// entries in their order instead of overwriting. Get and Remove both stop at the first match.
TEST(HTTPHeaders, RepeatedNamesGetAndRemoveTakeTheFirstOnly)
{
    HTTPHeaders h;
    h.Add(QStringLiteral("Set-Cookie"), QStringLiteral("a=1"));
    h.Add(QStringLiteral("X"), QStringLiteral("x"));
    h.Add(QStringLiteral("Set-Cookie"), QStringLiteral("b=2"));
    EXPECT_EQ(h.Get(QStringLiteral("set-cookie")), QStringLiteral("a=1")); // names ignore letter case
    // Later entries close up after a removal: X moves from position 2 to 1 and b=2 from 3 to 2,
    // which makes b=2 the first Set-Cookie.
    h.Remove(QStringLiteral("Set-Cookie"));
    EXPECT_EQ(h.Count(), 2);
    EXPECT_EQ(h.Field[1], QStringLiteral("X"));
    EXPECT_EQ(h.Get(QStringLiteral("Set-Cookie")), QStringLiteral("b=2"));
    // Removing a name that is not in the list is no error and changes nothing.
    h.Remove(QStringLiteral("None"));
    EXPECT_EQ(h.Count(), 2);
    // The source grows while it is being read here, so the number of entries to copy must be fixed
    // beforehand. X, b=2 becomes X, b=2, X, b=2, which puts b=2 at position 4.
    h.Combine(h); // a list combined with itself doubles once
    EXPECT_EQ(h.Count(), 4);
    EXPECT_EQ(h.Value[4], QStringLiteral("b=2"));
}

// Each line is cut at its first colon only, so the Location value keeps the colons of its scheme
// and port. A line without a colon becomes a name with an empty value, and a blank line becomes an
// entry with both empty instead of ending the parse.
TEST(HTTPHeaders, ParseTable)
{
    struct Case
    {
        const char* text;
        const char* separator;
        QStringList fields;
        QStringList values;
    };
    const Case cases[] = {
        // Continuation lines join the last value with one space; no blank is needed after the colon.
        {"A: 1\r\n 2\r\nB:3", "\r\n", {"A", "B"}, {"1 2", "3"}},
        {"\t2\nA: 1", "\n", {"A"}, {"1"}},      // a continuation first adds nothing
        {"Name : v", "\r\n", {"Name "}, {"v"}}, // the name keeps the blank before ":"
        {"Location: http://h.example:8080/x", "\r", {"Location"}, {"http://h.example:8080/x"}},
        {"no colon\r\n\r\nC: 3", "\r\n", {"no colon", "", "C"}, {"", "", "3"}},
        {"", "\r\n", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        HTTPHeaders h;
        h.Parse(QString::fromLatin1(c.text), QString::fromLatin1(c.separator));
        // Position 0 belongs to no entry, so mid(1) leaves exactly the parsed fields; for the
        // empty text both lists are then empty.
        EXPECT_EQ(h.Field.mid(1), c.fields);
        EXPECT_EQ(h.Value.mid(1), c.values);
    }
    // Get compares the whole name apart from letter case, so the blank kept before the colon makes
    // this field unreachable as "Name", and the result is an empty string.
    HTTPHeaders spaced;
    spaced.Parse(QStringLiteral("Name : v"), QStringLiteral("\r\n"));
    EXPECT_EQ(spaced.Get(QStringLiteral("Name")), QString());
}

// Both functions cut at the first separator, which is why a password may itself hold a colon.
TEST(HTTPModule, CuttingAndUnquoting)
{
    EXPECT_EQ(HTTPModule::GetAfter(QStringLiteral("user:pa:ss"), QStringLiteral(":")), QStringLiteral("pa:ss"));
    EXPECT_EQ(HTTPModule::GetBefore(QStringLiteral("user:pass"), QStringLiteral(":")), QStringLiteral("user"));
    // Without the separator both give an empty string, so for GetBefore the result alone does not
    // tell "nothing" from ":x".
    EXPECT_EQ(HTTPModule::GetAfter(QStringLiteral("nothing"), QStringLiteral(":")), QString());
    EXPECT_EQ(HTTPModule::GetBefore(QStringLiteral("nothing"), QStringLiteral(":")), QString());
    EXPECT_EQ(HTTPModule::GetBefore(QStringLiteral(":x"), QStringLiteral(":")), QString());
    // Unquote removes only an enclosing pair: a mark inside the text stays, and a text with just
    // an opening mark comes back unchanged. A lone mark is the edge case and gives an empty
    // string.
    EXPECT_EQ(HTTPModule::Unquote(QStringLiteral("\"")), QString());
    EXPECT_EQ(HTTPModule::Unquote(QStringLiteral("\"a\"b\"")), QStringLiteral("a\"b"));
    EXPECT_EQ(HTTPModule::Unquote(QStringLiteral("\"open")), QStringLiteral("\"open"));
}

// The test is one of shape, not of range: 300 is accepted as a part, while three or five parts, an
// empty part, a part written 00 or four parts of letters are refused.
TEST(HTTPModule, IsIPTable)
{
    const std::pair<const char*, bool> cases[] = {
        {"192.168.0.1", true}, {"10.0.0.1", true},   {"10.00.0.1", false}, {"www.example.co.uk", false},
        {"1.2.3", false},      {"1.2.3.4.5", false}, {"1..2.3", false},    {"300.1.1.1a", true},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(HTTPModule::IsIP(QString::fromLatin1(text)), expected);
    }
}

TEST(HTTPEncoders, URLEncodeTable)
{
    struct Case
    {
        const char* text;
        // When set, a "%" followed by two hexadecimal digits stays as it is. In "%41%4" the first
        // escape is kept, but the second has one digit only, so its "%" becomes %25.
        bool keepEscapes;
        // When set, the characters that divide a URL, such as "/", "?", "&" and "=", stay; a whole
        // URL needs this, a single value put into one does not.
        bool keepReserved;
        const char* expected;
    };
    const Case cases[] = {
        {"/dir/file name.html", true, true, "/dir/file%20name.html"},
        {"100%", true, true, "100%25"},
        {"%41%4", true, true, "%41%254"},
        {"%41", false, true, "%2541"},
        {"/a?b", true, false, "%2Fa%3Fb"},
        {"/a?b=c&d;e:f@g", true, true, "/a?b=c&d;e:f@g"},
        {"AZaz09$-_.+!*(),", false, false, "AZaz09$-_.+!*(),"},
        {"it's\t\r\n", false, false, "it%27s%09%0D%0A"},
        {"\xc3\xa9", false, false, "%C3%A9"}, // beyond ASCII: the UTF-8 bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The text is read as UTF-8 so that the last row arrives as one character and is encoded
        // as its two bytes; read as Latin-1 it would be two characters and give four escapes.
        EXPECT_EQ(BasicHTTP::URLEncode(QString::fromUtf8(c.text), c.keepEscapes, c.keepReserved),
                  QString::fromLatin1(c.expected));
    }
}

// A blank becomes "+", so a real "+" has to be written %2B to stay distinct. Existing escapes such
// as %AB are kept, and a text whose line ends are all a lone CR or LF gets CR LF for them.
TEST(HTTPEncoders, FormEncodeTable)
{
    const std::pair<const char*, const char*> cases[] = {
        {"a+b c", "a%2Bb+c"},
        {"one\rtwo", "one%0D%0Atwo"},
        {"one\ntwo", "one%0D%0Atwo"},
        {"one\r\ntwo", "one%0D%0Atwo"},
        {"one\r\ntwo\nthree", "one%0D%0Atwo%0Athree"}, // a text with CR LF keeps its other line ends
        {"50%AB", "50%AB"},
        {"a/b?c", "a%2Fb%3Fc"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(BasicHTTP::FormEncode(QString::fromLatin1(text)), QString::fromLatin1(expected));
    }
}

TEST(HTTPEncoders, Base64Table)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"a", "YQ=="},
        {"ab", "YWI="},
        {"abc", "YWJj"},
        {"user:pass", "dXNlcjpwYXNz"},
        {"a long enough text to pass seventy-six characters of output without any line break", nullptr},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        const QString encoded = BasicHTTP::Base64(QString::fromLatin1(text));
        // The long row has no expected text; it is checked only by the two tests below. Its 82
        // bytes encode to 112 characters, beyond the 76 at which MIME encoders break lines.
        if (expected) {
            EXPECT_EQ(encoded, QString::fromLatin1(expected));
        }
        // A line break inside a header value would end the field early.
        EXPECT_FALSE(encoded.contains(QLatin1Char('\n')));
        EXPECT_EQ(QByteArray::fromBase64(encoded.toLatin1()), QByteArray(text));
    }
}

// The slash separates the name from the version in the result, so one inside the name has to go.
TEST(BasicHTTPSettings, SetClientDropsBlanksAndSlashesAndWritesOneDecimal)
{
    BasicHTTP http;
    http.SetClient(QStringLiteral("My App/x"), 2);
    EXPECT_EQ(http.Client, QStringLiteral("MyAppx/2.0"));
    http.SetClient(QStringLiteral("Tool"), 2.5);
    EXPECT_EQ(http.Client, QStringLiteral("Tool/2.5"));
}

TEST(BasicHTTPSettings, SetFormJoinsPairsAndSkipsEmptyOnes)
{
    BasicHTTP http;
    // The lists are paired by position, and names are encoded like values: "b c" becomes b+c. The
    // last argument decides whether Command is set to POST; false leaves it empty.
    http.SetForm({QStringLiteral("a"), QStringLiteral("b c")}, {QStringLiteral("1"), QStringLiteral("x+y")}, false);
    EXPECT_EQ(http.FormData, QByteArray("a=1&b+c=x%2By"));
    EXPECT_EQ(http.FormContentType, QStringLiteral("application/x-www-form-urlencoded"));
    EXPECT_TRUE(http.Command.isEmpty());

    BasicHTTP skipped;
    skipped.SetForm({QString(), QStringLiteral("b")}, {QStringLiteral("1"), QStringLiteral("2")}, true);
    // Only the pair with the empty name is dropped; the "&" in front of the second pair is still
    // written.
    EXPECT_EQ(skipped.FormData, QByteArray("&b=2"));
    EXPECT_EQ(skipped.Command, QStringLiteral("POST"));
    skipped.ClearForm();
    EXPECT_TRUE(skipped.FormData.isEmpty());

    // A body set directly goes with POST when it is sent as the body, never with GET.
    BasicHTTP direct;
    direct.SetFormDirectly(QStringLiteral("text/plain"), "raw", true);
    EXPECT_EQ(direct.Command, QStringLiteral("POST"));
    EXPECT_EQ(direct.FormData, QByteArray("raw"));
    skipped.ClearForm();
    EXPECT_TRUE(skipped.FormData.isEmpty());
    // Clearing the form also takes back the POST that came with it, and clearing twice does no
    // harm.
    EXPECT_TRUE(skipped.Command.isEmpty());
}
