#pragma once
// Helpers of the calendar viewer's tests: the viewer folder of the source tree, the programs run (php, Chromium),
// PHP's built-in web server on a loopback port, and the events a page shows, read from its stable hooks:
//
//   <body data-view="week" data-timezone="America/New_York" data-range-start="2025-01-13" ...>
//   <div class="event cal-0" data-calendar="Work" data-date="2025-01-14" data-time="10:00" ...>
//     <span class="time">10:00–11:00</span> <span class="summary">Review</span></div>
#include "app/web/viewer_config.h"
#include "app/web/viewer_install.h"
#include "support/wait.h"

#include <QFile>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QTcpSocket>

#include <algorithm>
#include <gtest/gtest.h>
#include <ostream>
#include <tuple>

namespace viewertest {

inline QString ViewerSourceFolder()
{
    return QStringLiteral(ORRIMO_SOURCE_DIR "/resources/phpicalendar-2.24");
}

// The path of an installed program; empty when it is missing (the tests then fail: CI installs them).
inline QString Program(const QString& name)
{
    return QStandardPaths::findExecutable(name);
}

// The options php runs the viewer with: no php.ini (only the extensions built into PHP, no optional module), every
// error reported into the page, and the server's zone UTC.
inline QStringList PhpOptions()
{
    return {QStringLiteral("-n"),
            QStringLiteral("-d"),
            QStringLiteral("display_errors=1"),
            QStringLiteral("-d"),
            QStringLiteral("error_reporting=-1"),
            QStringLiteral("-d"),
            QStringLiteral("html_errors=0"),
            QStringLiteral("-d"),
            QStringLiteral("date.timezone=UTC")};
}

// What PHP prints when something goes wrong in a page.
inline QStringList PhpProblemsIn(const QString& page)
{
    QStringList found;
    for (const char* word : {"Warning", "Notice", "Deprecated", "Fatal error", "Parse error", "Uncaught"}) {
        if (page.contains(QLatin1String(word)))
            found << QLatin1String(word);
    }
    return found;
}

struct ProgramRun
{
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a program (no shell) until it exits or `timeoutMs` passes, keeping the event loop turning so that
// in-process servers of the test can answer it.
inline ProgramRun RunProgram(const QString& program, const QStringList& arguments, int timeoutMs,
                             const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    ProgramRun run;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return run;
    run.finished = testsupport::waitUntil([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
    if (!run.finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// The viewer's settings file made from the shipped one by the application's own rewrite.
inline QByteArray ViewerConfig(const orrimo::ViewerChoices& choices)
{
    QFile shipped(ViewerSourceFolder() + QStringLiteral("/config.inc.php"));
    EXPECT_TRUE(shipped.open(QIODevice::ReadOnly));
    const orrimo::ViewerConfigText config = orrimo::RewriteViewerConfig(shipped.readAll(), choices);
    EXPECT_TRUE(config.error.isEmpty()) << config.error.toStdString();
    return config.text;
}

// A text of the page with the character references the viewer and Chromium write undone.
inline QString HtmlText(QString text)
{
    static const QList<std::pair<QString, QString>> references = {
        {QStringLiteral("&lt;"), QStringLiteral("<")},       {QStringLiteral("&gt;"), QStringLiteral(">")},
        {QStringLiteral("&quot;"), QStringLiteral("\"")},    {QStringLiteral("&#039;"), QStringLiteral("'")},
        {QStringLiteral("&#39;"), QStringLiteral("'")},      {QStringLiteral("&apos;"), QStringLiteral("'")},
        {QStringLiteral("&nbsp;"), QStringLiteral("\u00a0")}};
    for (const auto& [reference, character] : references)
        text.replace(reference, character);
    return text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

inline QString BodyAttribute(const QString& page, const QString& name)
{
    const QRegularExpression body(QStringLiteral("<body[^>]*\\s") + name + QStringLiteral("=\"([^\"]*)\""));
    const QRegularExpressionMatch match = body.match(page);
    return match.hasMatch() ? HtmlText(match.captured(1)) : QStringLiteral("<none>");
}

struct ShownEvent
{
    QString calendar;
    QString date; // the day it is shown on, YYYY-MM-DD
    QString time; // its start there, HH:MM; empty for an all-day event or a later day of a long one
    QString summary;

    friend bool operator==(const ShownEvent&, const ShownEvent&) = default;
    friend bool operator<(const ShownEvent& a, const ShownEvent& b)
    {
        return std::tie(a.date, a.time, a.calendar, a.summary) < std::tie(b.date, b.time, b.calendar, b.summary);
    }
    friend std::ostream& operator<<(std::ostream& os, const ShownEvent& e)
    {
        return os << e.date.toStdString() << ' ' << e.time.toStdString() << " [" << e.calendar.toStdString() << "] "
                  << e.summary.toStdString();
    }
};

// An event element of a page: its calendar, its day, its start there, its label and its title.
inline const QRegularExpression& EventElement()
{
    static const QRegularExpression element(
        QStringLiteral("<div class=\"event cal-\\d+\" data-calendar=\"([^\"]*)\" data-date=\"([^\"]*)\" "
                       "data-time=\"([^\"]*)\"[^>]*><span class=\"time\">([^<]*)</span> "
                       "<span class=\"summary\">([^<]*)</span></div>"));
    return element;
}

// Every event element of the page, sorted by day and time.
inline QList<ShownEvent> ShownEvents(const QString& page)
{
    QList<ShownEvent> events;
    for (auto it = EventElement().globalMatch(page); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        events.append({HtmlText(m.captured(1)), m.captured(2), m.captured(3), HtmlText(m.captured(5))});
    }
    std::sort(events.begin(), events.end());
    return events;
}

// Every event element of a page as "day label title (calendar)", sorted: the label is what the view prints before
// the title (the start, "start–end", "all day").
inline QStringList EventsWithLabels(const QString& page)
{
    QStringList events;
    for (auto it = EventElement().globalMatch(page); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        events << m.captured(2) + u' ' + HtmlText(m.captured(4)) + u' ' + HtmlText(m.captured(5)) +
                      QStringLiteral(" (") + HtmlText(m.captured(1)) + u')';
    }
    events.sort();
    return events;
}

// The calendars the page's legend lists, in its order.
inline QStringList LegendCalendars(const QString& page)
{
    static const QRegularExpression entry(QStringLiteral("<li class=\"cal-\\d+\" data-calendar=\"([^\"]*)\""));
    QStringList names;
    for (auto it = entry.globalMatch(page); it.hasNext();)
        names << HtmlText(it.next().captured(1));
    return names;
}

// PHP's built-in web server serving a folder on 127.0.0.1 and a port the system picks.
class PhpServer
{
public:
    ~PhpServer() { stop(); }

    bool start(const QString& folder, const QProcessEnvironment& environment)
    {
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(Program(QStringLiteral("php")),
                        PhpOptions() + QStringList{QStringLiteral("-S"), QStringLiteral("127.0.0.1:0"),
                                                   QStringLiteral("-t"), folder});
        static const QRegularExpression started(QStringLiteral("\\(http://127\\.0\\.0\\.1:(\\d+)\\) started"));
        QRegularExpressionMatch match;
        testsupport::waitUntil(
            [&] {
                m_output += m_process.readAll();
                match = started.match(QString::fromUtf8(m_output));
                return match.hasMatch() || m_process.state() == QProcess::NotRunning;
            },
            15000);
        if (!match.hasMatch())
            return false;
        m_port = quint16(match.captured(1).toUInt());
        // It answers once it accepts connections.
        return testsupport::waitUntil(
            [&] {
                QTcpSocket probe;
                probe.connectToHost(QStringLiteral("127.0.0.1"), m_port);
                return probe.waitForConnected(500);
            },
            15000);
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(path); }
    QString output() { return QString::fromUtf8(m_output += m_process.readAll()); }

private:
    QProcess m_process;
    QByteArray m_output;
    quint16 m_port = 0;
};

} // namespace viewertest
