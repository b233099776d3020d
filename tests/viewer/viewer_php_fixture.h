#pragma once
// The fixture of the tests that run the calendar viewer's index.php under php-cli: a copy of the viewer folder set
// up by the application's own rewrite, and the page rendered for a query, checked for PHP's complaints.
#include "viewer_test_support.h"

#include <QDate>
#include <QDir>
#include <QTemporaryDir>

#include <string>

namespace viewertest {

constexpr qint64 kMiB = 1024 * 1024;

class ViewerPhpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(Program(QStringLiteral("php")).isEmpty()) << "php-cli is not installed";
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("phpicalendar-2.24")));
        QString error;
        ASSERT_TRUE(orrimo::CopyViewerTree(ViewerSourceFolder(), folder(), &error)) << error.toStdString();
        configure(orrimo::ViewerChoices{});
    }

    QString folder() const { return m_dir.filePath(QStringLiteral("phpicalendar-2.24")); }

    void configure(const orrimo::ViewerChoices& choices)
    {
        write(QStringLiteral("config.inc.php"), ViewerConfig(choices));
    }

    // The viewer's calendars folder, emptied: whether it is there again.
    bool emptyCalendars()
    {
        QDir(folder() + QStringLiteral("/calendars")).removeRecursively();
        return QDir(folder()).mkdir(QStringLiteral("calendars"));
    }

    void write(const QString& relativePath, const QByteArray& bytes)
    {
        QFile file(folder() + u'/' + relativePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << relativePath.toStdString();
        file.write(bytes);
    }

    // index.php for a query string, with $_GET set from it; the page, after checking that PHP said nothing
    // about it. With `peakBytes`, the most memory the page took (PHP's own count) is stored there.
    QString render(const QString& query, int timeoutMs = 30000, const QStringList& phpOptions = {},
                   qint64* peakBytes = nullptr)
    {
        const QString peakFile = m_dir.filePath(QStringLiteral("peak.txt"));
        QFile::remove(peakFile);
        const QString measure = peakBytes == nullptr
                                    ? QString()
                                    : QStringLiteral("register_shutdown_function(static function () use ($argv) "
                                                     "{ file_put_contents($argv[3], memory_get_peak_usage()); }); ");
        const ProgramRun run = RunProgram(
            Program(QStringLiteral("php")),
            PhpOptions() + phpOptions +
                QStringList{QStringLiteral("-r"),
                            measure + m_phpBefore +
                                QStringLiteral("parse_str($argv[2], $_GET); require $argv[1] . '/index.php';"),
                            folder(), query, peakFile},
            timeoutMs, m_environment);
        m_pageBytes = run.out.size();
        const QString page = QString::fromUtf8(run.out);
        EXPECT_TRUE(run.finished) << "index.php?" << query.toStdString() << " did not end";
        EXPECT_EQ(run.exitCode, 0) << Excerpt(page) << run.err.toStdString();
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
        EXPECT_EQ(PhpProblemsIn(page), QStringList()) << Excerpt(page);
        EXPECT_TRUE(page.startsWith(QStringLiteral("<!DOCTYPE html>"))) << page.left(400).toStdString();
        if (peakBytes != nullptr) {
            QFile peak(peakFile);
            *peakBytes = peak.open(QIODevice::ReadOnly) ? peak.readAll().toLongLong() : -1;
        }
        return page;
    }

    // A page as a failure message shows it: its beginning and its end when it is long.
    static std::string Excerpt(const QString& page)
    {
        return (page.size() <= 8000 ? page : page.left(4000) + QStringLiteral("\n…\n") + page.right(4000))
            .toStdString();
    }

    QTemporaryDir m_dir;
    // The environment pages run in, and the size of the last page in bytes.
    QProcessEnvironment m_environment = QProcessEnvironment::systemEnvironment();
    qsizetype m_pageBytes = 0;
    // PHP statements run before the page, in its script ($argv[1] is the viewer folder): a test sets the page's
    // clock there.
    QString m_phpBefore;
};

inline QByteArray vevents(const QByteArray& events, const QByteArray& header = "X-WR-CALNAME:Work\n")
{
    return "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//test//EN\n" + header + events + "END:VCALENDAR\n";
}

inline QByteArray vevent(const QByteArray& lines)
{
    return "BEGIN:VEVENT\n" + lines + "END:VEVENT\n";
}

// Rules that walk from the year 1 through every day of each month, `count` of them titled "<prefix> <n>": each
// stops at the bound of a rule's dates before the window, while the page's dates last.
inline QByteArray WalkersFromTheYearOne(const QByteArray& prefix, int count)
{
    QByteArray events;
    for (int n = 0; n < count; ++n) {
        events += vevent("DTSTART:00010105T110000Z\nRRULE:FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR,SA,SU;COUNT=99999999\n"
                         "SUMMARY:" +
                         prefix + " " + QByteArray::number(n) + "\n");
    }
    return events;
}

// A move of the page's clock (ClockMovedOn): to `lead` seconds before the end of the time of `stage`, at the first
// look at the clock (page_time_spent) for which `when` holds. `when` is PHP over the look: $stage (the stage looked
// at), $from (the functions it was made from, innermost first), $calendar (the number of the calendar being read,
// or null), $reading (which reading of that calendar's text: 'zones', 'overrides' or 'events', or null) and $n (a
// number of the hook's own, 0 at first, for counting looks).
struct ClockMove
{
    QString when;
    QString stage = QStringLiteral("read");
    double lead = 0;
};

// PHP run before the page: the page's clock makes `moves` one after the other, each at a look after the one
// before, and runs on from each.
inline QString ClockMovedOn(const QList<ClockMove>& moves)
{
    QString checks;
    for (qsizetype i = 0; i < moves.size(); ++i) {
        checks += QStringLiteral("        %1if ($moves === %2 && (%3)) {"
                                 "            $moves++;"
                                 "            $offset = page_deadline('%4') - %5 - microtime(true);"
                                 "        }")
                      .arg(i == 0 ? QString() : QStringLiteral("else"))
                      .arg(i)
                      .arg(moves[i].when, moves[i].stage)
                      .arg(moves[i].lead);
    }
    return QStringLiteral(
               "require_once $argv[1] . '/lib/page_time.php';"
               "$clock = &page_clock_source();"
               "$clock = static function (): float {"
               "    static $offset = 0.0;"
               "    static $moves = 0;"
               "    static $n = 0;"
               "    $trace = debug_backtrace();"
               "    if ($moves < %1 && ($trace[2]['function'] ?? '') === 'page_time_spent') {"
               "        $stage = $trace[2]['args'][0] ?? 'read';"
               "        $from = array_column(array_slice($trace, 3), 'function');"
               "        $calendar = null;"
               "        $reading = null;"
               "        foreach ($trace as $k => $frame) {"
               "            if ($frame['function'] === 'overrides_of') {"
               "                $reading = 'overrides';"
               "            } elseif ($frame['function'] === 'events_read_calendar') {"
               "                $calendar = $frame['args'][2];"
               "                $parse = $trace[$k - 1];"
               "                if ($reading === null) {"
               "                    $reading = $parse['function'] === 'ical_parse' && count($parse['args']) === 1"
               "                        ? 'zones' : 'events';"
               "                }"
               "                break;"
               "            }"
               "        }"
               "%2"
               "    }"
               "    return microtime(true) + $offset;"
               "};")
        .arg(moves.size())
        .arg(checks);
}

// PHP run before the page: one move of its clock (ClockMove).
inline QString ClockMovedOnWhen(const QString& when, const QString& stage = QStringLiteral("read"), double lead = 0)
{
    return ClockMovedOn({{when, stage, lead}});
}

// PHP's usual memory limit, as php options.
inline const QStringList kMemoryLimit = {QStringLiteral("-d"), QStringLiteral("memory_limit=128M")};

// The notices of a page: the text of each <p class="left-out">, references undone.
inline QStringList Notices(const QString& page)
{
    static const QRegularExpression notice(QStringLiteral("<p class=\"left-out\" role=\"status\"[^>]*>([^<]*)</p>"));
    QStringList texts;
    for (auto it = notice.globalMatch(page); it.hasNext();)
        texts << HtmlText(it.next().captured(1));
    return texts;
}

// The legend's entries as their text reads ("Work", "Work (shown in part)"; links left out), references undone.
inline QStringList LegendTexts(const QString& page)
{
    static const QRegularExpression entry(QStringLiteral("<li class=\"cal-\\d+\" data-calendar=\"[^\"]*\">(.*?)</li>"));
    static const QRegularExpression link(QStringLiteral("<a [^>]*>[^<]*</a>"));
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    QStringList texts;
    for (auto it = entry.globalMatch(page); it.hasNext();)
        texts << HtmlText(it.next().captured(1).remove(link).remove(tag).trimmed());
    return texts;
}

// The views of the page.
inline const QStringList kViews = {QStringLiteral("day"), QStringLiteral("week"), QStringLiteral("month"),
                                   QStringLiteral("year")};

// The entries a day lists in the day view, and in the other views.
constexpr int kDayViewEntries = 100;
constexpr int kDayEntries = 12;

// The sum of the "and N more" of the days of a page.
inline int MoreOnTheDays(const QString& page)
{
    static const QRegularExpression more(QStringLiteral("[> ]and ([0-9,]+) more</"));
    int sum = 0;
    for (auto it = more.globalMatch(page); it.hasNext();)
        sum += it.next().captured(1).remove(u',').toInt();
    return sum;
}

// The days a page shows, from its range.
inline QList<QDate> DaysShown(const QString& page)
{
    QList<QDate> days;
    const QDate last = QDate::fromString(BodyAttribute(page, QStringLiteral("data-range-end")), Qt::ISODate);
    for (QDate d = QDate::fromString(BodyAttribute(page, QStringLiteral("data-range-start")), Qt::ISODate);
         d.isValid() && d <= last; d = d.addDays(1))
        days << d;
    return days;
}

} // namespace viewertest
