// The calendar viewer end to end: installed into a folder by the application's own copy, set up by its own
// settings rewrite, two calendars published into it as the application publishes them in Local mode, served by
// PHP's web server in UTC, and loaded in headless Chromium. The page must show both calendars' events of the week
// asked for in the chosen zone, and a summary holding markup as text. A screenshot of the page is kept under the
// build folder (artefacts/viewer-week.png).
#include "common/calendar_copy.h"
#include "common/local_publish.h"
#include "viewer_test_support.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <iostream>
#include <unistd.h>

using namespace viewertest;

namespace {

// Chromium without a window, a profile of its own and nothing started beside the page.
QStringList ChromiumOptions(const QString& profile)
{
    QStringList options = {QStringLiteral("--headless=new"),       QStringLiteral("--disable-gpu"),
                           QStringLiteral("--no-first-run"),       QStringLiteral("--no-default-browser-check"),
                           QStringLiteral("--disable-extensions"), QStringLiteral("--user-data-dir=") + profile};
    // Chromium's sandbox refuses to run as root.
    if (::geteuid() == 0)
        options << QStringLiteral("--no-sandbox");
    return options;
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// Publishes `text` as the application does: an upload copy under `uploadName`, then copied into `folder`.
void Publish(const QTemporaryDir& dir, const QString& uploadName, const QByteArray& text, const QString& folder)
{
    const QString source = dir.filePath(QStringLiteral("sources/") + uploadName + QStringLiteral(" source.ics"));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("sources")));
    WriteFile(source, text);
    const UploadCopyResult copy = MakeUploadCopy(source, uploadName, dir.filePath(QStringLiteral("copies")));
    ASSERT_TRUE(copy.ok) << copy.error.toStdString();
    const UploadCopyResult published = PublishIntoFolder(copy.path, folder);
    ASSERT_TRUE(published.ok) << published.error.toStdString();
}

const QByteArray kWork = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nX-WR-CALNAME:Work\r\n"
                         "BEGIN:VEVENT\r\nUID:w1\r\nDTSTART:20250114T150000Z\r\nDTEND:20250114T160000Z\r\n"
                         "SUMMARY:Design review\r\nEND:VEVENT\r\n"
                         "BEGIN:VEVENT\r\nUID:w2\r\nDTSTART;TZID=Europe/Paris:20250113T150000\r\nDURATION:PT30M\r\n"
                         "RRULE:FREQ=WEEKLY;BYDAY=MO,WE;COUNT=6\r\nEXDATE;TZID=Europe/Paris:20250115T150000\r\n"
                         "SUMMARY:Stand-up\r\nEND:VEVENT\r\n"
                         "BEGIN:VEVENT\r\nUID:w3\r\nDTSTART:20250116T183000Z\r\n"
                         "SUMMARY:<script>alert(1)</script> & \"quotes\"\r\nEND:VEVENT\r\n"
                         "BEGIN:VEVENT\r\nUID:w4\r\nDTSTART:20250121T150000Z\r\nSUMMARY:Next week\r\nEND:VEVENT\r\n"
                         "END:VCALENDAR\r\n";

const QByteArray kFamily = "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//test//EN\n"
                           "BEGIN:VEVENT\nUID:f1\nDTSTART;VALUE=DATE:20250117\nDTEND;VALUE=DATE:20250118\n"
                           "SUMMARY:School trip\nEND:VEVENT\n"
                           "BEGIN:VEVENT\nUID:f2\nDTSTART:20250119T003000Z\nDTEND:20250119T020000Z\n"
                           "SUMMARY:Late dinner\nEND:VEVENT\n"
                           "END:VCALENDAR\n";

TEST(ViewerInBrowser, ShowsBothPublishedCalendarsOfTheWeekInTheChosenZone)
{
    ASSERT_FALSE(Program(QStringLiteral("php")).isEmpty()) << "php-cli is not installed";
    const QString chromium = Program(QStringLiteral("chromium"));
    ASSERT_FALSE(chromium.isEmpty()) << "chromium is not installed";

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString site = dir.filePath(QStringLiteral("site"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("site")));
    QString error;
    ASSERT_TRUE(orrimo::CopyViewerTree(ViewerSourceFolder(), site, &error)) << error.toStdString();

    orrimo::ViewerChoices choices;
    choices.defaultView = QStringLiteral("week");
    choices.weekStartDay = QStringLiteral("Monday");
    choices.timezone = QStringLiteral("America/New_York");
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("working")));
    const QString working = dir.filePath(QStringLiteral("working/config.inc.php"));
    WriteFile(working, ViewerConfig(choices));
    const UploadCopyResult config = PublishIntoFolder(working, site);
    ASSERT_TRUE(config.ok) << config.error.toStdString();
    Publish(dir, QStringLiteral("Work"), kWork, site + QStringLiteral("/calendars"));
    Publish(dir, QStringLiteral("Family"), kFamily, site + QStringLiteral("/calendars"));

    // The web server's own zone is UTC; the page must show New York time all the same.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    PhpServer server;
    ASSERT_TRUE(server.start(site, environment)) << server.output().toStdString();
    const QString url = server.url(QStringLiteral("index.php?date=20250115"));

    const ProgramRun dom = RunProgram(
        chromium, ChromiumOptions(dir.filePath(QStringLiteral("profile-dom"))) << QStringLiteral("--dump-dom") << url,
        60000, environment);
    ASSERT_TRUE(dom.finished) << "Chromium did not end within a minute";
    ASSERT_EQ(dom.exitCode, 0) << dom.err.toStdString();
    const QString page = QString::fromUtf8(dom.out);
    ASSERT_TRUE(page.contains(QStringLiteral("<body"))) << page.toStdString() << dom.err.toStdString();

    EXPECT_EQ(BodyAttribute(page, QStringLiteral("data-view")), QStringLiteral("week"));
    EXPECT_EQ(BodyAttribute(page, QStringLiteral("data-timezone")), QStringLiteral("America/New_York"));
    EXPECT_EQ(BodyAttribute(page, QStringLiteral("data-range-start")), QStringLiteral("2025-01-13"));
    EXPECT_EQ(BodyAttribute(page, QStringLiteral("data-range-end")), QStringLiteral("2025-01-19"));
    const QList<ShownEvent> expected = {
        {"Work", "2025-01-13", "09:00", "Stand-up"},
        {"Work", "2025-01-14", "10:00", "Design review"},
        {"Work", "2025-01-16", "13:30", "<script>alert(1)</script> & \"quotes\""},
        {"Family", "2025-01-17", "", "School trip"},
        {"Family", "2025-01-18", "19:30", "Late dinner"},
    };
    QList<ShownEvent> sortedExpected = expected;
    std::sort(sortedExpected.begin(), sortedExpected.end());
    EXPECT_EQ(ShownEvents(page), sortedExpected) << page.toStdString();
    // The summary's markup is text: the document holds no script element at all.
    EXPECT_FALSE(page.contains(QStringLiteral("<script"), Qt::CaseInsensitive));
    EXPECT_TRUE(page.contains(QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt;")));
    EXPECT_EQ(LegendCalendars(page), (QStringList{QStringLiteral("Family"), QStringLiteral("Work")}));

    const QString artefacts = QStringLiteral(ORRIMO_ARTEFACT_DIR);
    ASSERT_TRUE(QDir().mkpath(artefacts));
    const QString screenshot = artefacts + QStringLiteral("/viewer-week.png");
    QFile::remove(screenshot);
    const ProgramRun shot = RunProgram(chromium,
                                       ChromiumOptions(dir.filePath(QStringLiteral("profile-shot")))
                                           << QStringLiteral("--screenshot=") + screenshot
                                           << QStringLiteral("--window-size=1280,900") << url,
                                       60000, environment);
    ASSERT_TRUE(shot.finished) << "Chromium did not end within a minute";
    EXPECT_EQ(shot.exitCode, 0) << shot.err.toStdString();
    const QImage image(screenshot);
    EXPECT_EQ(image.size(), QSize(1280, 900)) << screenshot.toStdString();
    std::cout << "Screenshot of the week view: " << screenshot.toStdString() << std::endl;
    EXPECT_EQ(PhpProblemsIn(server.output()), QStringList()) << server.output().toStdString();
}

} // namespace
