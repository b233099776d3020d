// Listing parsing: single lines for the server browser, and whole listings into the records of a tree walk.
#include "ftp/ftp_data_socket.h"
#include "ftp/ftp_session.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

// One line and the fields it must parse into. The size is 64 bits wide because one case,
// 5000000000, does not fit in 32 bits. Permissions leave out the leading type character and stay
// empty for forms that have none.
struct LineCase
{
    const char* line;
    const char* name;
    bool isDir;
    bool isFile;
    qint64 size;
    const char* date;
    const char* time;
    const char* permissions;
};

} // namespace

TEST(ParseDirListLine, RealLinesOfEveryForm)
{
    // The date is rebuilt with single blanks but keeps its digits: "Mar  5" becomes "Mar 5", while
    // "Dec 07" keeps its zero. A line with a year has no clock time, so "Jan  7  2007" gives the
    // date "Jan 7 2007" and the time "00:00". A line with too few fields gives empty text, size 0
    // and neither kind, so a caller can tell it from an entry.
    const LineCase cases[] = {
        // Unix, as ls -l pads (blank before a one-digit day)
        {"-rw-r--r--   1 web  web   1234 Mar  5 14:02 my file.ics", "my file.ics", false, true, 1234, "Mar 5", "14:02",
         "rw-r--r--"},
        {"drwxr-xr-x   2 web  web   4096 Jan  7  2007 Archive", "Archive", true, false, 4096, "Jan 7 2007", "00:00",
         "rwxr-xr-x"},
        {"-rw-r--r--   1 web  web  20480 Nov 17  2006 old.ics", "old.ics", false, true, 20480, "Nov 17 2006", "00:00",
         "rw-r--r--"},
        {"lrwxr-xr-x   1 web  web     11 Dec 24 09:15 current -> release", "current", false, true, 11, "Dec 24",
         "09:15", "rwxr-xr-x"},
        // pyftpdlib (two-digit days, one blank before the year) and vsftpd
        {"-rw-r--r--   1 tester   tester          8 Dec 07 03:36 cal.ics", "cal.ics", false, true, 8, "Dec 07", "03:36",
         "rw-r--r--"},
        {"drwxr-xr-x   2 tester   tester       4096 Jan 07  2007 sub", "sub", true, false, 4096, "Jan 07 2007", "00:00",
         "rwxr-xr-x"},
        {"-rw-r--r--    1 1000     1000         1234 Mar 05 14:02 vs.ics", "vs.ics", false, true, 1234, "Mar 05",
         "14:02", "rw-r--r--"},
        // names with blanks, a month inside a name, an owner named like a month
        {"-rw-r--r--   1 web  web     10 Mar  5 14:02 My  Two  Spaces.ics ", "My  Two  Spaces.ics ", false, true, 10,
         "Mar 5", "14:02", "rw-r--r--"},
        {"-rw-r--r--   1 web  web     10 Mar  5 14:02 Party Jan 5 2024.ics", "Party Jan 5 2024.ics", false, true, 10,
         "Mar 5", "14:02", "rw-r--r--"},
        {"-rw-r--r--   1 May  web     10 Mar  5 14:02 may.ics", "may.ics", false, true, 10, "Mar 5", "14:02",
         "rw-r--r--"},
        {"-rw-r--r--   1 web  web  5000000000 Mar  5 14:02 huge.ics", "huge.ics", false, true, 5000000000LL, "Mar 5",
         "14:02", "rw-r--r--"},
        // DOS
        {"01-15-08  10:30AM       <DIR>          Old Files", "Old Files", true, false, 0, "01-15-08", "10:30AM", ""},
        {"01-15-08  10:31AM                 2048 calendar.ics", "calendar.ics", false, true, 2048, "01-15-08",
         "10:31AM", ""},
        {"12-17-26  02:24AM                   32 My Calendar.ics", "My Calendar.ics", false, true, 32, "12-17-26",
         "02:24AM", ""},
        {"01-15-08  10:31AM                 2048 redirect.html", "redirect.html", false, true, 2048, "01-15-08",
         "10:31AM", ""},
        // bracket form
        {"- [RWCEAFMS] web 2048 Jan 15 12:00  report.ics", "report.ics", false, true, 2048, "Jan 15", "12:00", ""},
        // too few fields
        {"total 24", "", false, false, 0, "", "", ""},
        {"", "", false, false, 0, "", "", ""},
    };
    for (const LineCase& c : cases) {
        // The EXPECT checks let the loop go on after a mismatch, so the trace is what ties a
        // failure to its line.
        SCOPED_TRACE(c.line);
        const FTPParsedDirListLineClass r = FTPSessionClass::ParseDirListLine(QString::fromUtf8(c.line));
        EXPECT_EQ(r.Name, QString::fromUtf8(c.name));
        EXPECT_EQ(r.IsDir, c.isDir);
        EXPECT_EQ(r.IsFile, c.isFile);
        EXPECT_EQ(r.Size, c.size);
        EXPECT_EQ(r.ModDate, c.date);
        EXPECT_EQ(r.ModTime, c.time);
        EXPECT_EQ(r.Permissions, c.permissions);
    }
}

// A Unix name is the rest of the line after the one blank that ends the date column, exactly as the server wrote
// it: leading blanks belong to the name (" lead.ics" and "lead.ics" are two files). A link is named by what comes
// before " -> " and is a file, never a folder. DOS columns are padded, so a DOS name starts at its first character.
TEST(ParseDirListLine, NamesAsTheServerWroteThem)
{
    struct Case
    {
        const char* line;
        const char* name;
        bool isDir;
        bool isFile;
        bool isLink;
    };
    // In "03:36  lead.ics" the first blank ends the column and the second starts the name, giving
    // " lead.ics". By the same rule a line that ends in two blanks names a file " ". A link is cut
    // at its first arrow, so "odd.ics -> a -> b" gives " odd.ics", and a link without an arrow
    // keeps its whole name. An arrow in a line that starts with "-" is part of the name.
    const Case cases[] = {
        {"-rw-r--r--   1 web  web     18 Dec 07 03:36  lead.ics", " lead.ics", false, true, false},
        {"-rw-r--r--   1 web  web      4 Dec 07 03:36 lead.ics", "lead.ics", false, true, false},
        {"-rw-r--r--   1 web  web     18 Mar  5 14:02   two.ics", "  two.ics", false, true, false},
        {"-rw-r--r--   1 web  web     18 Jan  7  2007  old.ics", " old.ics", false, true, false},
        {"-rw-r--r--   1 web  web     18 Nov 17  2006  older.ics", " older.ics", false, true, false},
        {"drwxr-xr-x   2 web  web   4096 Jan 15 10:31  sub", " sub", true, false, false},
        {"-rw-r--r--   1 web  web     18 Dec 07 03:36  ", " ", false, true, false},
        {"lrwxrwxrwx   1 web  web      9 Dec 07 03:36 good.ics -> other.ics", "good.ics", false, true, true},
        {"lrwxrwxrwx   1 web  web      4 Dec 07 03:36 www -> /var/www", "www", false, true, true},
        {"lrwxrwxrwx   1 web  web      9 Dec 07 03:36  odd.ics -> a -> b", " odd.ics", false, true, true},
        {"lrwxrwxrwx   1 web  web      9 Dec 07 03:36 bare.ics", "bare.ics", false, true, true},
        {"-rw-r--r--   1 web  web      9 Dec 07 03:36 not -> link.ics", "not -> link.ics", false, true, false},
        {"01-15-08  10:31AM                 2048  spaced.ics", "spaced.ics", false, true, false},
        {"01-15-08  10:30AM       <DIR>           Old Files", "Old Files", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const FTPParsedDirListLineClass r = FTPSessionClass::ParseDirListLine(QString::fromUtf8(c.line));
        EXPECT_EQ(r.Name, QString::fromUtf8(c.name));
        EXPECT_EQ(r.IsDir, c.isDir);
        EXPECT_EQ(r.IsFile, c.isFile);
        EXPECT_EQ(r.IsLink, c.isLink);
    }
}

namespace {

// The state of a tree walk without a server: a session with one folder record, and a data socket
// that parses listings into that session. Tests call ParseDirectoryList directly and then read the
// session's DirList.
struct TreeFixture
{
    std::shared_ptr<FTPSessionClass> session = FTPSessionClass::Create();
    // The socket is built from session.get(), so session must be declared first. Members are
    // destroyed in reverse order, so the socket also goes before the session it points to.
    FTPDataSocket socket{session.get()};

    explicit TreeFixture(const QString& top, bool nt = false)
    {
        session->NT = nt;
        session->CurrentWorkingDirectory = top;
        // The parser files what it finds under the record at CurrentDirectoryIndex, so the top
        // folder needs a record, and the index must point to it, before anything is parsed. The
        // top has no parent, hence the empty second argument.
        session->DirList.emplace_back(top, QString());
        session->CurrentDirectoryIndex = 0;
    }
};

// Only three of these seven lines may leave a trace: img as a subfolder, and the two calendar
// files. The total, "." and "..", and the link must add nothing.
const char* const kUnixLines[] = {
    "total 16",
    "drwxr-xr-x   3 web  web   4096 Mar  5 14:02 .",
    "drwxr-xr-x   3 web  web   4096 Mar  5 14:02 ..",
    "drwxr-xr-x   2 web  web   4096 Mar  5 14:02 img",
    "-rw-r--r--   1 web  web   1234 Jan  7  2007 home.ics",
    "-rw-r--r--   1 web  web   1234 Jan  7  2007 My Calendar.ics",
    "lrwxr-xr-x   1 web  web     11 Dec 24 09:15 current -> release",
};

// The last line gets its end too, so the text never stops in the middle of a line.
QString joined(const char* const* lines, size_t count, const QString& end)
{
    QString text;
    for (size_t i = 0; i < count; ++i)
        text += QString::fromUtf8(lines[i]) + end;
    return text;
}

} // namespace

TEST(ParseDirectoryList, UnixListingWithEitherLineEnd)
{
    for (const QString& end : {QString("\r\n"), QString("\n")}) {
        // Line ends can't be seen in a test log, so the trace shows them in hex: 0d0a or 0a.
        SCOPED_TRACE(end.toUtf8().toHex().toStdString());
        TreeFixture t("/www/cal");
        t.socket.ParseDirectoryList(joined(kUnixLines, std::size(kUnixLines), end));
        // The top folder plus one new record for img makes two. This is an ASSERT because the
        // checks below read DirList[1].
        ASSERT_EQ(t.session->DirList.size(), 2u);
        // The reference is taken after parsing, because parsing adds records to DirList and an
        // earlier reference might not survive the growth.
        const FTPDirectoryClass& top = t.session->DirList[0];
        EXPECT_EQ(top.Files, (QStringList{"home.ics", "My Calendar.ics"}));
        EXPECT_EQ(top.SubDirectories, QStringList{"/www/cal/img"});
        EXPECT_EQ(top.CurrentSubDirectory, 0);
        EXPECT_EQ(t.session->DirList[1].Name, "/www/cal/img");
        EXPECT_EQ(t.session->DirList[1].ParentDirectory, "/www/cal");
    }
}

// A lone CR ends no line: it stays in the name on its line, which is then no safe name.
TEST(ParseDirectoryList, LoneCrIsPartOfTheNameNotALineEnd)
{
    for (const bool dos : {false, true}) {
        SCOPED_TRACE(dos);
        TreeFixture t("/www", dos);
        // Adjacent literals join before the conditional is applied, so each branch is one text of
        // two lines. The first line ends in CRLF and the second in a bare LF, so both ends must
        // also work within one listing.
        t.socket.ParseDirectoryList(dos ? "12-17-26  02:24AM                   32 cr\rx.ics\r\n"
                                          "12-17-26  02:24AM                   32 ok.ics\n"
                                        : "-rw-r--r--   1 o g   12 Jan 15 10:31 cr\rx.ics\r\n"
                                          "-rw-r--r--   1 o g   12 Jan 15 10:31 ok.ics\n");
        const FTPDirectoryClass& top = t.session->DirList[0];
        EXPECT_EQ(top.UnsafeNames, QStringList{"cr\rx.ics"});
        EXPECT_EQ(top.Files, QStringList{"ok.ics"});
    }
}

TEST(ParseDirectoryList, DosListingKeepsWholeNamesAndOnlyDirMarksFolders)
{
    TreeFixture t("/www", true);
    // The letters "dir" inside redirect.html must not make it a folder; the <DIR> column alone
    // does. The blank in "Old Files" must not cut the name, and "." must add no subfolder.
    t.socket.ParseDirectoryList("01-15-08  10:30AM       <DIR>          Old Files\r\n"
                                "01-15-08  10:30AM       <DIR>          .\r\n"
                                "12-17-26  02:24AM                   32 My Calendar.ics\r\n"
                                "01-15-08  10:31AM                 2048 redirect.html\r\n");
    const FTPDirectoryClass& top = t.session->DirList[0];
    EXPECT_EQ(top.Files, (QStringList{"My Calendar.ics", "redirect.html"}));
    EXPECT_EQ(top.SubDirectories, QStringList{"/www/Old Files"});
}

TEST(ParseDirectoryList, UnsafeNamesAreSetAsideAndRootPathsHaveOneSlash)
{
    // The root already ends in a slash, so joining it to a name with another one would give
    // "//img" where "/img" is expected.
    TreeFixture t("/");
    t.socket.ParseDirectoryList("-rw-r--r--   1 o g   12 Jan 15 10:31 ../escape.ics\r\n"
                                "-rw-r--r--   1 o g   12 Jan 15 10:31 a/b.ics\r\n"
                                "drwxr-xr-x   2 o g 4096 Jan 15 10:31 ..\r\n"
                                "drwxr-xr-x   2 o g 4096 Jan 15 10:31 img\r\n"
                                "-rw-r--r--   1 o g   12 Jan 15 10:31 fine.ics\r\n");
    const FTPDirectoryClass& top = t.session->DirList[0];
    // A name with a slash could lead out of the listed folder, so it is kept apart from Files. The
    // ".." entry is simply skipped and does not count as an unsafe name.
    EXPECT_EQ(top.UnsafeNames, (QStringList{"../escape.ics", "a/b.ics"}));
    EXPECT_EQ(top.Files, QStringList{"fine.ics"});
    EXPECT_EQ(top.SubDirectories, QStringList{"/img"});
}

TEST(ParseDirectoryList, NamesKeepTheirLeadingBlanksAndLinksAddNothing)
{
    TreeFixture t("/www");
    t.socket.ParseDirectoryList("-rw-r--r--   1 o g   18 Jan 15 10:31  lead.ics\r\n"
                                "-rw-r--r--   1 o g    4 Jan 15 10:31 lead.ics\r\n"
                                "drwxr-xr-x   2 o g 4096 Jan  7  2007  sub\r\n"
                                "lrwxrwxrwx   1 o g    9 Jan 15 10:31 good.ics -> other.ics\r\n");
    const FTPDirectoryClass& top = t.session->DirList[0];
    // The two names differ only in the leading blank and must stay two entries. The link good.ics
    // appears in neither list, although ParseDirListLine alone calls a link a file.
    EXPECT_EQ(top.Files, (QStringList{" lead.ics", "lead.ics"}));
    EXPECT_EQ(top.SubDirectories, QStringList{"/www/ sub"});
}

TEST(ParseDirectoryList, NoRecordForTheCurrentIndexAddsNothing)
{
    TreeFixture t("/www");
    // GetCurrentDirectoryIndex gives -1 for a path without a record. Parsing must then leave
    // DirList alone and not use -1 as an index.
    t.session->CurrentDirectoryIndex = -1;
    t.socket.ParseDirectoryList(joined(kUnixLines, std::size(kUnixLines), "\r\n"));
    EXPECT_EQ(t.session->DirList.size(), 1u);
    EXPECT_TRUE(t.session->DirList[0].Files.isEmpty());
}

// A listing may name a file more than once: the walk deletes the last name and removes the first copy of it, so
// every copy of the last name goes before the names listed between them.
TEST(FTPDirectoryClass, NamesListedTwiceKeepTheWalkOrder)
{
    // In the first case b is last, and deleting it removes the first b, which leaves a, a, c, b.
    // The last name is b again, and its deletion leaves a, a, c. Then c goes, and the two a's
    // follow: b, b, c, a, a.
    const struct
    {
        QStringList listed;
        QStringList walked;
    } cases[] = {
        {{"a", "b", "a", "c", "b"}, {"b", "b", "c", "a", "a"}},
        {{"a", "b", "a"}, {"a", "a", "b"}},
        {{"a", "a", "a"}, {"a", "a", "a"}},
        {{"c", "b", "a"}, {"a", "b", "c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.listed.join(',').toStdString());
        FTPDirectoryClass d("/top", "");
        for (const QString& f : c.listed)
            d.AddFile(f);
        QStringList walked;
        // GetFileCount gives the index of the last name and not the number of names: 0 means one
        // name is left, and -1 means none.
        while (d.GetFileCount() >= 0) {
            // If DeleteFile removed nothing, this loop would not end. The check stops it once more
            // names have been walked than were listed.
            ASSERT_LE(walked.size(), c.listed.size());
            walked << d.GetNextFileName();
            d.DeleteFile(walked.last());
        }
        EXPECT_EQ(walked, c.walked);
        EXPECT_EQ(d.GetNextFileName(), "");
    }

    FTPDirectoryClass d("/top", "");
    for (const char* f : {"a", "b", "a", "b"})
        d.AddFile(f);
    d.DeleteFile("b"); // the first b
    d.DeleteFile("a"); // not the last name: the first a
    // The list was a, b, a, b. Without its first b and then its first a it is a, b: two names, so
    // the last index is 1.
    EXPECT_EQ(d.GetFileCount(), 1);
    EXPECT_EQ(d.GetNextFileName(), "b");
    d.DeleteFile("b");
    EXPECT_EQ(d.GetNextFileName(), "a");
    EXPECT_EQ(d.GetFileCount(), 0);
}

TEST(FTPDirectoryClass, HandsOutFilesAndSubfoldersLastListedFirst)
{
    FTPDirectoryClass d("/top", "");
    for (const char* f : {"a", "b", "c"})
        d.AddFile(f);
    EXPECT_EQ(d.GetFileCount(), 2);
    EXPECT_EQ(d.GetNextFileName(), "c");
    d.DeleteFile("C");
    EXPECT_EQ(d.GetNextFileName(), "c") << "file names compare case-sensitively";
    d.DeleteFile("c");
    d.DeleteFile("b");
    d.DeleteFile("a");
    EXPECT_EQ(d.GetNextFileName(), "");
    EXPECT_EQ(d.GetFileCount(), -1);

    for (const char* s : {"x", "y", "z"})
        d.AddSubDirectory(s);
    // GetNextSubDirectoryName gives the name at the current position and then steps down, while
    // GetCurrentSubDirectoryName only reads. After z is handed out the position is on y, so both
    // calls below give y. Once x is gone the answer is the empty string.
    EXPECT_EQ(d.GetNextSubDirectoryName(), "z");
    EXPECT_EQ(d.GetCurrentSubDirectoryName(), "y");
    EXPECT_EQ(d.GetNextSubDirectoryName(), "y");
    EXPECT_EQ(d.GetNextSubDirectoryName(), "x");
    EXPECT_EQ(d.GetNextSubDirectoryName(), "");
    // Handing out a subfolder does not remove it, so z can still be deleted here. That leaves x
    // and y, and the count is again the last index, 1.
    d.DeleteSubDirectory("z");
    EXPECT_EQ(d.GetSubDirectoryCount(), 1);
}

TEST(GetCurrentDirectoryIndex, FindsTheFirstRecordWithTheExactPath)
{
    auto s = FTPSessionClass::Create();
    // The path "/a/b" is recorded twice, at 1 and 2, so the test can tell the first match from the
    // last. The lookup compares case, so "/A/B" is not found.
    s->DirList = {FTPDirectoryClass("/a", ""), FTPDirectoryClass("/a/b", "/a"), FTPDirectoryClass("/a/b", "/a")};
    EXPECT_EQ(s->GetCurrentDirectoryIndex("/a/b"), 1);
    EXPECT_EQ(s->GetCurrentDirectoryIndex("/A/B"), -1);
    EXPECT_EQ(s->GetCurrentDirectoryIndex("/x"), -1);
}
