// A published calendar that gives itself no name is named by its file, in whichever encoding the application wrote
// that file's name: on an FTP server in the encoding of its configuration (each the Configs tab offers), in a local
// folder (Local mode) in UTF-8. The page, in UTF-8, shows the name the user gave in its legend, on its events and in
// its notices, and its download link still reaches the file. Run by index.php under php-cli.
#include "common/server_encoding.h"
#include "support/qt_printers.h"
#include "viewer_php_fixture.h"

#include <cstdio>
#include <fstream>
#include <string>

using namespace viewertest;

namespace {

const QString kName = QStringLiteral("Réunions");

// A file named byte for byte (Qt names files in UTF-8, and cannot remove one whose name is not), removed at the end.
struct RawFile
{
    std::string path;
    ~RawFile() { std::remove(path.c_str()); }
};

// The encodings the application names the file on the server with: those of the Configs tab's rows, then a local
// folder's.
QList<std::pair<QString, platform::TextEncoding>> NameEncodings()
{
    QList<std::pair<QString, platform::TextEncoding>> encodings;
    for (int row = 0; ServerEncodingForIndex(row).has_value(); ++row)
        encodings.append({QStringLiteral("Configs row %1").arg(row), *ServerEncodingForIndex(row)});
    encodings.append({QStringLiteral("Local mode"), platform::TextEncoding::UTF8()});
    return encodings;
}

// The page named the calendar by its file name's bytes as they are, so that a name the server keeps in ISO or
// Windows Latin 1 or in Mac Roman read "R\uFFFDunions".
TEST_F(ViewerPhpTest, ACalendarWithoutANameOfItsOwnIsNamedByItsFileNameInTheEncodingItWasWrittenIn)
{
    for (const auto& [rows, encoding] : NameEncodings()) {
        SCOPED_TRACE((rows + u' ' + encoding.name()).toStdString());
        const QByteArray file = encoding.encode(kName + QStringLiteral(".ics"));
        ASSERT_EQ(encoding.decode(file), kName + QStringLiteral(".ics"));
        const RawFile calendar{(QFile::encodeName(folder()) + "/calendars/" + file).toStdString()};
        {
            std::ofstream out(calendar.path, std::ios::binary);
            out << vevents(vevent("DTSTART:20250114T150000Z\nDURATION:PT1H\nSUMMARY:Planning\n"), QByteArray())
                       .toStdString();
            ASSERT_TRUE(out.good());
        }

        const QString page = render(QStringLiteral("view=day&date=20250114"));
        EXPECT_EQ(LegendCalendars(page), QStringList{kName}) << Excerpt(page);
        EXPECT_EQ(LegendTexts(page), QStringList{kName}) << Excerpt(page);
        EXPECT_EQ(ShownEvents(page), (QList<ShownEvent>{{kName, QStringLiteral("2025-01-14"), QStringLiteral("15:00"),
                                                         QStringLiteral("Planning")}}));
        const QString link = QStringLiteral("calendars/") + QString::fromLatin1(file.toPercentEncoding());
        EXPECT_TRUE(page.contains(QStringLiteral("<a href=\"%1\" class=\"download\">").arg(link)))
            << link.toStdString() << Excerpt(page);

        // A calendar the page's time left out before reading it is named by its file too.
        m_phpBefore = ClockMovedOnWhen(QStringLiteral("($from[0] ?? '') === 'calendars_load'"));
        const QString late = render(QStringLiteral("view=day&date=20250114"));
        m_phpBefore.clear();
        EXPECT_TRUE(Notices(late).contains(QStringLiteral("The calendar “%1” is not shown: the page's 15 seconds ran "
                                                          "out before it was read.")
                                               .arg(kName)))
            << Notices(late).join(u'\n').toStdString();
    }
}

} // namespace
