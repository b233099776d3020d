// The upload copy of a calendar: line ends become LF, TAB stays, other control bytes go, other bytes pass
// through; written by a temporary file and a rename, so a failure leaves an older copy as it was.
#include "common/calendar_copy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(data), data.size());
}

class CalendarCopy : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString source() const { return dir.filePath("source dir/My Calendar.ics"); }
    QString copies() const { return dir.filePath("tmp/Orrimo"); }
    void SetUp() override
    {
        ASSERT_TRUE(QDir(dir.path()).mkpath("source dir"));
        ASSERT_TRUE(QDir(dir.path()).mkpath("tmp"));
    }
};

} // namespace

TEST_F(CalendarCopy, CleansLinesByteForByte)
{
    struct Case
    {
        const char* name;
        QByteArray in;
        QByteArray out;
    };
    const QList<Case> cases = {
        {"CR LF ends", "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n", "BEGIN:VCALENDAR\nEND:VCALENDAR\n"},
        {"CR ends", "BEGIN:VCALENDAR\rEND:VCALENDAR\r", "BEGIN:VCALENDAR\nEND:VCALENDAR\n"},
        {"LF ends", "A\nB\n", "A\nB\n"},
        {"last line without end", "A\r\nB", "A\nB\n"},
        {"empty source", "", "\n"},
        {"blank lines", "A\r\n\r\n\nB\r\r", "A\n\n\nB\n\n"},
        {"TAB kept, folded line", "DESCRIPTION:one\r\n\ttwo\tthree\r\n", "DESCRIPTION:one\n\ttwo\tthree\n"},
        {"space continuation kept", "SUMMARY:a\r\n b\r\n", "SUMMARY:a\n b\n"},
        {"other control bytes dropped",
         QByteArray("A\x01"
                    "B\x1b"
                    "C\x00"
                    "D\x0c\x0b\r\n",
                    10),
         "ABCD\n"},
        {"a line of control bytes only", "\x01\x02", "\n"},
        {"UTF-8 and DEL pass through", "SUMMARY:caf\xc3\xa9 \xe2\x82\xac\x7f\r\n",
         "SUMMARY:caf\xc3\xa9 \xe2\x82\xac\x7f\n"},
        {"CR then CR LF", "A\r\r\nB", "A\n\nB\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(source(), c.in);
        const UploadCopyResult r = MakeUploadCopy(source(), "Work", copies());
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.path, copies() + "/Work.ics");
        EXPECT_EQ(readAll(r.path), c.out);
        EXPECT_EQ(CleanCalendarText(c.in), c.out);
    }
}

// Long runs of ordinary bytes pass through several at a time: a byte to clean must be found wherever it falls
// among them, and the state of a line must carry over from such a run into the next piece.
TEST(CalendarCleaning, FindsEachByteToCleanWhereverItFallsInALongLine)
{
    struct Special
    {
        const char* name;
        QByteArray byte;
        QByteArray cleaned;
    };
    const QList<Special> specials = {
        {"CR", "\r", "\n"},       {"LF", "\n", "\n"},       {"TAB", "\t", "\t"},      {"NUL", QByteArray(1, '\0'), ""},
        {"US", "\x1f", ""},       {"ESC", "\x1b", ""},      {"space", " ", " "},      {"DEL", "\x7f", "\x7f"},
        {"0x80", "\x80", "\x80"}, {"0x9f", "\x9f", "\x9f"}, {"0xa0", "\xa0", "\xa0"}, {"0xff", "\xff", "\xff"},
    };
    for (const Special& s : specials) {
        for (int at = 0; at < 24; ++at) {
            SCOPED_TRACE(std::string(s.name) + " at " + std::to_string(at));
            const QByteArray before(at, 'a');
            const QByteArray after(23 - at, 'b');
            const QByteArray in = before + s.byte + after + "\r\n";
            EXPECT_EQ(CleanCalendarText(in), before + s.cleaned + after + "\n");
        }
    }
    // A CR ending a long piece and the LF opening the next give one line end.
    const QByteArray line(40, 'x');
    EXPECT_EQ(CleanCalendarPieces({line + "\r", "\n" + line}), line + "\n" + line + "\n");
    EXPECT_EQ(CleanCalendarPieces({line, line + "\r\n"}), line + line + "\n");
}

TEST_F(CalendarCopy, LargeSourceIsCleanedAcrossReadChunks)
{
    // A CR LF pair split across two reads must still give one LF.
    QByteArray in;
    QByteArray expected;
    while (in.size() < 300 * 1024) {
        in += "LINE:\t0123456789abcdef\r\n";
        expected += "LINE:\t0123456789abcdef\n";
    }
    writeFile(source(), in);
    const UploadCopyResult r = MakeUploadCopy(source(), "Big", copies());
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(readAll(r.path), expected);
}

TEST_F(CalendarCopy, ReplacesAnOlderCopyAndLeavesItWhenTheSourceIsMissing)
{
    writeFile(source(), "NEW\r\n");
    ASSERT_TRUE(QDir().mkpath(copies()));
    writeFile(copies() + "/Work.ics", "OLD\n");
    UploadCopyResult r = MakeUploadCopy(source(), "Work", copies());
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(readAll(copies() + "/Work.ics"), "NEW\n");

    r = MakeUploadCopy(dir.filePath("source dir/gone.ics"), "Work", copies());
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_EQ(readAll(copies() + "/Work.ics"), "NEW\n");
    // No temporary file is left behind.
    EXPECT_EQ(QDir(copies()).entryList(QDir::Files | QDir::Hidden), QStringList({"Work.ics"}));
}

TEST_F(CalendarCopy, MakesItsFolderPrivate)
{
    writeFile(source(), "A\n");
    const UploadCopyResult r = MakeUploadCopy(source(), "Work", copies() + "/");
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.path, copies() + "/Work.ics");
    EXPECT_EQ(QFileInfo(copies()).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);
    // A folder whose parent is missing is an error, not a tree of new folders.
    EXPECT_FALSE(MakeUploadCopy(source(), "Work", dir.filePath("no/such/folder")).ok);
}

TEST_F(CalendarCopy, ReplacesALinkOfTheCopyNameNotItsTarget)
{
    writeFile(source(), "CAL\n");
    ASSERT_TRUE(QDir().mkpath(copies()));
    const QString victim = dir.filePath("victim.txt");
    writeFile(victim, "precious");
    ASSERT_TRUE(QFile::link(victim, copies() + "/Work.ics"));
    const UploadCopyResult r = MakeUploadCopy(source(), "Work", copies());
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_FALSE(QFileInfo(r.path).isSymLink());
    EXPECT_EQ(readAll(r.path), "CAL\n");
    EXPECT_EQ(readAll(victim), "precious");
}

TEST_F(CalendarCopy, RefusesUploadNamesThatAreNotOneFileName)
{
    writeFile(source(), "A\n");
    for (const QString& name : {QStringLiteral("../escape"), QStringLiteral("a/b"), QStringLiteral("tab\there"),
                                QStringLiteral("new\nline")}) {
        SCOPED_TRACE(name.toStdString());
        const UploadCopyResult r = MakeUploadCopy(source(), name, copies());
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("escape.ics")));
    EXPECT_TRUE(MakeUploadCopy(source(), "Caf\u00e9 & co", copies()).ok);
}
