// The viewer's settings file written from the Setup tab's choices, checked as bytes and by PHP itself; the
// folder it is published into; the install button's caption; the proposed viewer address.
#include "tests/app/web/viewer_fixture.h"

#include "app/web/viewer_address.h"
#include "app/web/viewer_config.h"
#include "app/web/viewer_install.h"
#include "app/web/viewer_paths.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace orrimo;

namespace {

using viewertest::kShippedSettings;

// A full set of valid choices; a test that needs a special value changes one field of its own
// copy.
ViewerChoices someChoices()
{
    ViewerChoices c;
    c.defaultView = "month";
    c.language = "French";
    // The popup's row is spelled "Thuesday" but the viewer needs "Tuesday", so the row goes
    // through the translation first.
    c.weekStartDay = ViewerValueOfRow("Thuesday");
    c.weekLength = "5";
    c.dayStart = "0800";
    c.dayEnd = "1900";
    c.gridLength = "30";
    c.charset = "iso-8859-1";
    c.timezone = "Europe/Paris";
    return c;
}

// For texts that must be accepted. It uses EXPECT because a function that returns a value cannot
// use ASSERT; tests of refused values call RewriteViewerConfig() themselves.
QByteArray rewrite(const QByteArray& text, const ViewerChoices& c)
{
    const ViewerConfigText r = RewriteViewerConfig(text, c);
    EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    return r.text;
}

// Runs php-cli with `code` after including `file`; its standard output, or a failure.
QString phpOutput(const QString& file, const QString& code, bool* ok)
{
    QProcess php;
    // The file arrives as $argv[1], so its path needs no quoting inside the code. PHP's messages
    // go to standard error, where even a notice makes `ok` false instead of mixing with the
    // output.
    php.start(QStringLiteral("php"), {QStringLiteral("-d"), QStringLiteral("display_errors=stderr"),
                                      QStringLiteral("-r"), QStringLiteral("include $argv[1]; ") + code, file});
    *ok = php.waitForFinished(30000) && php.exitStatus() == QProcess::NormalExit && php.exitCode() == 0 &&
          php.readAllStandardError().isEmpty();
    // Returned even when `ok` is false, so the failing assertion can print what PHP wrote.
    return QString::fromUtf8(php.readAllStandardOutput());
}

bool phpLintAccepts(const QString& file)
{
    QProcess php;
    // With -l PHP only parses the file and runs none of it. A PHP that cannot be started also
    // counts as a refusal, because waitForFinished() then returns false.
    php.start(QStringLiteral("php"), {QStringLiteral("-l"), file});
    return php.waitForFinished(30000) && php.exitStatus() == QProcess::NormalExit && php.exitCode() == 0;
}

QString writeTemp(const QTemporaryDir& dir, const QByteArray& text)
{
    const QString path = dir.filePath(QStringLiteral("config.inc.php"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file is closed when `f` goes out of scope, so every byte is written before a caller
    // hands the path to PHP.
    f.write(text);
    return path;
}

} // namespace

TEST(ViewerConfig, ChoicesReplaceTheTenDefaultsAndSupportIcalIsTurnedOn)
{
    const QByteArray out = rewrite(kShippedSettings, someChoices());
    // Whole lines are compared, TABs included: only the value may change, and the template's
    // spacing must come through as it was.
    for (const char* line :
         {"$default_view \t\t\t= 'month';\n", "$language \t\t\t\t= 'French';\n", "$week_start_day \t\t= 'Tuesday';\n",
          "$week_length\t\t\t= '5';\n", "$day_start \t\t\t\t= '0800';\n", "$day_end\t\t\t\t= '1900';\n",
          "$gridLength \t\t\t= '30';\n", "$charset\t\t\t\t= 'iso-8859-1';\n", "$timezone\t\t\t\t\t= 'Europe/Paris';\n",
          "$support_ical\t\t\t= 'yes';\n"}) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(out.contains(line));
    }
    // Without remote calendars no address line is added, and the template's empty array stays
    // directly before the closing tag.
    EXPECT_FALSE(out.contains("$list_webcals[]"));
    EXPECT_TRUE(out.endsWith("$list_webcals = array();\n?>\n"));
}

TEST(ViewerConfig, PopupRowsThatAreNotValuesAsTheyRead)
{
    EXPECT_EQ(ViewerValueOfRow("Thuesday"), "Tuesday");
    EXPECT_EQ(ViewerValueOfRow("Same as Server"), "");
    EXPECT_EQ(ViewerValueOfRow("America/Indiana/Knox"), "America/Indiana/Knox");
    ViewerChoices c = someChoices();
    c.timezone = ViewerValueOfRow("Same as Server");
    // Following the server is written as an empty value; the line itself stays.
    EXPECT_TRUE(rewrite(kShippedSettings, c).contains("$timezone\t\t\t\t\t= '';\n"));
}

TEST(ViewerConfig, LinesAndOccurrences)
{
    // A setting is recognised by its exact beginning, TABs included: `$day_end` with four TABs
    // gets 1900, with three it is left alone. Every line end becomes a single LF, so
    // "a\r\nb\rc\r\n" comes out as "a\nb\nc\n", and a missing last one is added.
    const struct
    {
        const char* name;
        QByteArray in;
        QByteArray out;
    } cases[] = {
        {"empty file", "", "\n"},
        {"last line without its end", "a\nb", "a\nb\n"},
        {"CR LF and CR ends", "a\r\nb\rc\r\n", "a\nb\nc\n"},
        {"blank lines kept", "a\n\n\nb\n", "a\n\n\nb\n"},
        {"only the first occurrence", "$day_end\t\t\t\t= '2300';\n$day_end\t\t\t\t= '2300';\n",
         "$day_end\t\t\t\t= '1900';\n$day_end\t\t\t\t= '2300';\n"},
        {"a setting with other TABs is left", "$day_end\t\t\t= '2300';\n", "$day_end\t\t\t= '2300';\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rewrite(c.in, someChoices()), c.out);
    }
}

TEST(ViewerConfig, RemoteCalendarsGoInOrderBeforeTheFirstClosingTag)
{
    ViewerChoices c = someChoices();
    // The second address holds "?>" itself. The third must still come after it, not inside its
    // quotes.
    c.remoteCalendars = {"http://a.example/one.ics", "webcal://b.example/two?>.ics", "http://c.example/3.ics"};
    // The added "<?php ?>" brings a second closing tag, which shows that the addresses go in only
    // once.
    const QByteArray out = rewrite(kShippedSettings + "<?php ?>\n", c);
    EXPECT_TRUE(out.contains("$list_webcals = array();\n"
                             "$list_webcals[] = 'http://a.example/one.ics';\n"
                             "$list_webcals[] = 'webcal://b.example/two?>.ics';\n"
                             "$list_webcals[] = 'http://c.example/3.ics';\n"
                             "?>\n<?php ?>\n"));
    // Without "?>" there is nowhere to put them.
    EXPECT_FALSE(rewrite("<?php\n$x = 1;\n", c).contains("list_webcals"));
}

// The place of the address lines is the first "?>" of the template itself: a setting holding "?>" cannot move
// them into its own quoted value.
TEST(ViewerConfig, ASettingHoldingAClosingTagLeavesTheAddressLinesWhereTheTemplateHasThem)
{
    QTemporaryDir dir;
    ViewerChoices c = someChoices();
    c.language = QStringLiteral("Fr?>ench");
    c.remoteCalendars = {QStringLiteral("http://r.example/one.ics")};
    const QByteArray out = rewrite(kShippedSettings, c);
    EXPECT_TRUE(out.contains("$language \t\t\t\t= 'Fr?>ench';\n")) << out.toStdString();
    EXPECT_TRUE(out.endsWith("$list_webcals[] = 'http://r.example/one.ics';\n?>\n")) << out.toStdString();
    const QString file = writeTemp(dir, out);
    // The syntax is checked before the file is run, so a misplaced line is reported as such and
    // not as a wrong value.
    ASSERT_TRUE(phpLintAccepts(file));
    bool ok = false;
    const QString read = phpOutput(file, QStringLiteral("echo $language, '|', implode(',', $list_webcals);"), &ok);
    ASSERT_TRUE(ok) << read.toStdString();
    EXPECT_EQ(read, QStringLiteral("Fr?>ench|http://r.example/one.ics"));
}

TEST(ViewerConfig, QuotesAndBackslashesAreEscapedAndControlCharactersRefused)
{
    QByteArray quoted;
    // Inside PHP's single quotes only the quote and the backslash need escaping: a'b\c becomes
    // a\'b\\c.
    EXPECT_TRUE(PhpSingleQuoted("a'b\\c", &quoted));
    EXPECT_EQ(quoted, "a\\'b\\\\c");
    // LF, CR, TAB and DEL: a control character is refused rather than escaped, and a line feed
    // would otherwise split the setting over two lines.
    for (const char* bad : {"http://x/\n$evil = 1;", "http://x/\r", "a\tb", "\x7f"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(PhpSingleQuoted(QString::fromLatin1(bad), &quoted));
        ViewerChoices c = someChoices();
        c.remoteCalendars = {QString::fromLatin1(bad)};
        const ViewerConfigText r = RewriteViewerConfig(kShippedSettings, c);
        EXPECT_FALSE(r.error.isEmpty());
        // An error comes with an empty text, so a caller cannot write a half-finished settings
        // file by mistake.
        EXPECT_TRUE(r.text.isEmpty());
    }
    ViewerChoices c = someChoices();
    // The refusal covers the settings as well as the addresses.
    c.language = "Fr\nench";
    EXPECT_FALSE(RewriteViewerConfig(kShippedSettings, c).error.isEmpty());
}

// PHP reads an address holding quotes, backslashes and "?>" back as the plain text typed, and every setting
// as written.
TEST(ViewerConfig, PhpReadsHostileAddressesAsPlainStrings)
{
    QTemporaryDir dir;
    ViewerChoices c = someChoices();
    // If the first quote were not escaped, the words after it would run as PHP code. Getting the
    // whole text back, with its backslashes, "?>" and accented letter, shows that it stayed one
    // string.
    const QString hostile = QStringLiteral("http://x.example/a'; system('id'); $x='?>\\' caf\u00e9 \\\\ end");
    c.remoteCalendars = {hostile, QStringLiteral("https://y.example/b.ics")};
    const QString file = writeTemp(dir, rewrite(kShippedSettings, c));
    ASSERT_TRUE(phpLintAccepts(file));
    bool ok = false;
    const QString out = phpOutput(file,
                                  QStringLiteral("echo implode(\"\\n\", $list_webcals), \"\\n\", "
                                                 "$week_start_day, '|', $timezone, '|', $support_ical;"),
                                  &ok);
    ASSERT_TRUE(ok) << out.toStdString();
    EXPECT_EQ(out, hostile + QStringLiteral("\nhttps://y.example/b.ics\nTuesday|Europe/Paris|yes"));
}

TEST(ViewerPaths, FolderThatHoldsTheViewer)
{
    // When the last folder is "calendars" the result is the part before it, with its slash:
    // "/www/calendars" gives "/www/". One slash at the end is ignored, but two leave an empty last
    // component and the path comes back unchanged, as does a bare "calendars" without any slash.
    const struct
    {
        const char* path;
        const char* folder;
        const char* last;
    } cases[] = {
        {"/www/calendars", "/www/", "calendars"},
        {"/www/calendars/", "/www/", "calendars"},
        {"www/calendars", "www/", "calendars"},
        {"/calendars", "/", "calendars"},
        {"calendars", "calendars", "calendars"},
        {"/www/events", "/www/events", "events"},
        {"/www/calendars//", "/www/calendars//", ""},
        {"/www/calendars/x", "/www/calendars/x", "x"},
        {"/", "/", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ViewerFolderOf(QString::fromLatin1(c.path)), QString::fromLatin1(c.folder));
        EXPECT_EQ(LastPathComponent(QString::fromLatin1(c.path)), QString::fromLatin1(c.last));
    }
}

TEST(ViewerInstallButton, CaptionFollowsThePathAndTheListing)
{
    // The button needs a path, whatever the listing holds. The caption says "Upgrade" when the
    // path ends in "calendars" or the listing has an entry of that name. Names are compared whole,
    // so "calendars.old" and "calendars.ics" still give "Install".
    const struct
    {
        const char* path;
        QStringList listed;
        bool enabled;
        const char* caption;
    } cases[] = {
        {"", {}, false, "Install iPHP calendar 2.24"},
        {"", {"calendars"}, false, "Install iPHP calendar 2.24"},
        {"/", {}, true, "Install iPHP calendar 2.24"},
        {"/www/", {}, true, "Install iPHP calendar 2.24"},
        {"/www/", {"index.php", "calendars"}, true, "Upgrade to iPHP calendar 2.24"},
        {"/www/calendars/", {}, true, "Upgrade to iPHP calendar 2.24"},
        {"/www/calendars", {"a.ics"}, true, "Upgrade to iPHP calendar 2.24"},
        {"/home/me/site/calendars", {}, true, "Upgrade to iPHP calendar 2.24"},
        {"/www/calendars.old/", {"calendars.ics"}, true, "Install iPHP calendar 2.24"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const InstallButtonState s = InstallButtonFor(QString::fromLatin1(c.path), c.listed, "2.24");
        EXPECT_EQ(s.enabled, c.enabled);
        EXPECT_EQ(s.caption, QString::fromLatin1(c.caption));
    }
}

TEST(ViewerAddress, ProposedFromServerAndPath)
{
    const struct
    {
        const char* server;
        const char* path;
        const char* address;
    } cases[] = {
        {"srv", "/web/viewer/calendars/", "http://srv/viewer"},
        {"srv", "/web/viewer/calendars", "http://srv/viewer"},
        {"srv", "/calendars", "http://srv/"},
        {"srv", "calendars", ""},
        {"srv", "/web/viewer/calendars//", ""},
        {"srv", "/home/me/site/calendars/", "http://srv/site"},
        {"srv", "/web/calendars/viewer", ""},
        {"", "/web/calendars", "http:///web"},
        {"srv", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ShowAdress(QString::fromLatin1(c.server), QString::fromLatin1(c.path)),
                  QString::fromLatin1(c.address));
    }
}

// The settings file shipped in the viewer folder, with the Setup tab's choices written in, is valid PHP that
// reads back every choice.
TEST(ShippedViewerSettings, PhpReadsBackTheChoicesWrittenIntoIt)
{
    // ORRIMO_SOURCE_DIR is set by the build and joined to the path as a string literal, so the
    // test reads the file in the source tree, wherever it is run from.
    QFile file(QStringLiteral(ORRIMO_SOURCE_DIR "/resources/phpicalendar-2.24/config.inc.php"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray shipped = file.readAll();
    QTemporaryDir dir;
    ViewerChoices c = someChoices();
    c.remoteCalendars = {QStringLiteral("http://r.example/it's?>.ics")};
    // The choices go into a temporary copy; the shipped file is only read.
    const QString path = writeTemp(dir, rewrite(shipped, c));
    ASSERT_TRUE(phpLintAccepts(path));
    bool ok = false;
    const QString out = phpOutput(path,
                                  QStringLiteral("echo implode('|', [$default_view, $language, $week_start_day, "
                                                 "$week_length, $day_start, $day_end, $gridLength, $charset, "
                                                 "$timezone, $support_ical, implode(',', $list_webcals)]);"),
                                  &ok);
    ASSERT_TRUE(ok) << out.toStdString();
    // The ten settings come first and the remote calendars last, joined by "|". A setting whose
    // line in the shipped file no longer matched would show its old value here.
    EXPECT_EQ(out, "month|French|Tuesday|5|0800|1900|30|iso-8859-1|Europe/Paris|yes|http://r.example/it's?>.ics");
}
