// The staged "Daemon Orrimo" publishing calendars that are written again after its first pass, each in one of the
// ways editors, copy tools and backups write a file, at the same size: one calendar of each way delivered by a Local
// configuration, one by an FTP configuration (pyftpdlib on port 21 of 127.0.63.1), with "upload only modified" off
// and on. Whatever the files' times say, the next pass publishes every calendar as it now is and stores its date,
// and it takes the first pass's save of its dates for no change of the preferences. The daemon's shortest period,
// one minute, sets the pace.
#include "common/calendar_copy.h"
#include "end_to_end_fixture.h"
#include "support/file_time.h"
#include "support/ftp_test_server.h"

#include <QFile>
#include <gtest/gtest.h>
#include <ostream>
#include <unistd.h>

using namespace daemontest;

namespace {

enum class Edit {
    TimePutBack, // rewritten in place, its modification time to the nanosecond put back (cp -p, touch -r, a restore)
    NewTime,     // rewritten in place with a time of its own
    RenamedOver, // another file renamed over it, dated with the old time
    HardLink,    // written in place through another name of the same file, its time put back
};

struct Way
{
    Edit edit;
    const char* name; // the calendar's upload name, after its way
};

const Way kWays[] = {{Edit::TimePutBack, "TimePutBack"},
                     {Edit::NewTime, "NewTime"},
                     {Edit::RenamedOver, "RenamedOver"},
                     {Edit::HardLink, "HardLink"}};

constexpr long kNanoseconds = 123456789;

// The same size for both texts: only the times and the file's identity tell them apart.
QByteArray textOf(const QString& name, const char* which)
{
    return "BEGIN:VCALENDAR\r\nSUMMARY:" + QByteArray(which) + " text of " + name.toUtf8() + "\r\nEND:VCALENDAR\r\n";
}

// Writes `bytes` over the start of the file at `path`, in place: the file keeps its inode and, here, its size.
bool writeInPlace(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.write(bytes) == bytes.size();
}

struct Mode
{
    const char* name;
    bool onlyModified;
};

void PrintTo(const Mode& mode, std::ostream* out)
{
    *out << "upload only modified " << mode.name;
}

class RewrittenCalendars : public EndToEndTest, public ::testing::WithParamInterface<Mode>
{
protected:
    struct Calendar
    {
        Way way;
        QString uploadName;
        QString path;
        QString published; // where its configuration puts it
    };

    // The other name of the calendar's file, in a folder that nothing publishes.
    QString linkOf(const Calendar& c) const { return home.path() + QStringLiteral("/Links/") + c.uploadName + ".ics"; }

    void edit(const Calendar& c, const QByteArray& text)
    {
        ASSERT_TRUE(testsupport::waitUntilChangeTimeHasPassed(c.path));
        switch (c.way.edit) {
        case Edit::TimePutBack:
            ASSERT_TRUE(writeInPlace(c.path, text));
            ASSERT_TRUE(testsupport::setModificationStamp(c.path, now - 5000, kNanoseconds));
            break;
        case Edit::NewTime:
            ASSERT_TRUE(writeInPlace(c.path, text));
            ASSERT_TRUE(testsupport::setModificationStamp(c.path, now - 100, 0));
            break;
        case Edit::RenamedOver: {
            const QString saved = calendars + QStringLiteral(".") + c.uploadName + QStringLiteral(".ics.new");
            writeBytes(saved, text);
            ASSERT_TRUE(testsupport::setModificationStamp(saved, now - 5000, kNanoseconds));
            ASSERT_EQ(::rename(QFile::encodeName(saved).constData(), QFile::encodeName(c.path).constData()), 0);
            break;
        }
        case Edit::HardLink:
            ASSERT_TRUE(writeInPlace(linkOf(c), text));
            ASSERT_TRUE(testsupport::setModificationStamp(linkOf(c), now - 5000, kNanoseconds));
            break;
        }
    }
};

TEST_P(RewrittenCalendars, AreEachPublishedAsTheyNowAreByTheNextPass)
{
    auto ftp = testsupport::FtpServerOnPort21(QStringLiteral("127.0.63.1"));
    ASSERT_TRUE(ftp->isRunning());
    const QString site = home.path() + QStringLiteral("/Site");
    QDir().mkpath(site);
    QDir().mkpath(home.path() + QStringLiteral("/Links"));

    PrefsSetup setup;
    setup.onlyModified = GetParam().onlyModified;
    ConfigSetup local = LocalConfig(site, QString());
    ConfigSetup byFtp;
    byFtp.server = ftp->host();
    byFtp.path = QStringLiteral("/");
    std::vector<Calendar> all;
    for (const bool overFtp : {false, true}) {
        for (const Way& way : kWays) {
            Calendar c;
            c.way = way;
            c.uploadName = (overFtp ? QStringLiteral("Ftp") : QStringLiteral("Local")) + QString::fromLatin1(way.name);
            c.path = addCalendar(c.uploadName + QStringLiteral(".ics"), now - 5000, textOf(c.uploadName, "first"));
            ASSERT_TRUE(testsupport::setModificationStamp(c.path, now - 5000, kNanoseconds));
            ASSERT_EQ(::link(QFile::encodeName(c.path).constData(), QFile::encodeName(linkOf(c)).constData()), 0);
            c.published = (overFtp ? ftp->root() : site) + QLatin1Char('/') + c.uploadName + QStringLiteral(".ics");
            setup.calendars.append({calendars, c.uploadName + QStringLiteral(".ics"), c.uploadName, {}});
            local.marks += overFtp ? QLatin1Char('F') : QLatin1Char('T');
            byFtp.marks += overFtp ? QLatin1Char('T') : QLatin1Char('F');
            all.push_back(c);
        }
    }
    setup.configs = {local, byFtp};
    writePrefs(setup);

    // Whether the server or folder of every calendar holds that text of it, and its stored date is its file's time.
    const auto allPublished = [&](const char* which) {
        for (size_t i = 0; i < all.size(); ++i) {
            const Calendar& c = all[i];
            if (readBytes(c.published) != CleanCalendarText(textOf(c.uploadName, which)) ||
                storedValue(QStringLiteral("CalendarDate"), QString::number(i + 1)) !=
                    QString::number(modificationTime(c.path)))
                return false;
        }
        return true;
    };
    const pid_t pid = startDaemon();
    ASSERT_TRUE(waitFor([&] { return allPublished("first"); }));

    for (const Calendar& c : all) {
        SCOPED_TRACE(c.uploadName.toStdString());
        edit(c, textOf(c.uploadName, "later"));
    }
    // The next pass begins a minute after the first.
    const bool published = waitFor([&] { return allPublished("later"); }, 150000);
    for (size_t i = 0; i < all.size(); ++i) {
        const Calendar& c = all[i];
        SCOPED_TRACE(c.uploadName.toStdString());
        EXPECT_EQ(readBytes(c.published), CleanCalendarText(textOf(c.uploadName, "later")));
        EXPECT_EQ(storedValue(QStringLiteral("CalendarDate"), QString::number(i + 1)),
                  QString::number(c.way.edit == Edit::NewTime ? now - 100 : now - 5000));
    }
    EXPECT_TRUE(published);
    log.poll();
    if (log.available()) {
        EXPECT_FALSE(logged(kJob + "Preferences have been changed")) << log.lines.join(u'\n').toStdString();
    }
    daemon.stop(pid);
}

INSTANTIATE_TEST_SUITE_P(UploadOnlyModified, RewrittenCalendars,
                         ::testing::Values(Mode{"Off", false}, Mode{"On", true}),
                         [](const ::testing::TestParamInfo<Mode>& info) { return std::string(info.param.name); });

} // namespace
