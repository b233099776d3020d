// The debug image of a property-list tree on the clipboard.
#include "plist/gui/plist_dump.h"
#include "plist/plist_dict.h"
#include "plist/plist_file.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include "support/qt_printers.h"

namespace {

// Checks the text that plistui::DumpText returns and plistui::Dump puts on the clipboard, line by
// line, with \r as the line end. The tests build a tree in memory, or save one and read it back,
// then dump it and compare the text. The way a tree came about matters, because the line after a
// key tells whether the entry holds a search mark, and setters leave one while a read from disk
// does not. The clipboard outlives a single test, so the test for appending sets its text first.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Fixture with a temporary folder for each test. The file at the path does not exist until a test
// saves it, so a plist opened there starts with an empty tree.
class Dump : public ::testing::Test
{
protected:
    // A file holding `fill`'s entries, saved and read back, so that its entries carry no search marks.
    std::unique_ptr<plist> savedAndRead(const std::function<void(plistDict&)>& fill)
    {
        {
            // The writing object lives only in this scope. The marks its setters made go with it,
            // and the second object below takes its tree from the disk alone.
            plist file{platform::FolderItem(path)};
            fill(*file.root);
            file.Save();
        }
        auto file = std::make_unique<plist>(platform::FolderItem(path));
        // A fatal assertion returns without a value and cannot be used in a function that returns
        // a pointer, so a failed load is only recorded here and the caller still gets the object.
        EXPECT_FALSE(file->error) << file->errorMessage.toStdString();
        return file;
    }

    // Builds the opening lines a dump of the whole file is expected to show, taken from the object
    // itself so that the tests need not repeat their text.
    QString headerText(const plist& file)
    {
        QString h;
        // Index 0 holds the placeholder, which the dump leaves out. With five headers the loop
        // gives four lines, each ended by \r.
        for (qsizetype i = 1; i < file.headers.size(); ++i)
            h += file.headers[i] + u'\r';
        return h;
    }

    QTemporaryDir dir;
    // Initialised from the folder above, so it must stay declared after it.
    QString path = dir.path() + "/dump.plist";
};

TEST_F(Dump, FileReadFromDiskShowsHeadersEntriesAndNoSearchMarks)
{
    auto file = savedAndRead([](plistDict& root) { root.SetString("a", "x"); });
    ASSERT_EQ(file->headers.size(), 5); // placeholder and the four default lines
    plistui::Dump(*file);
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              headerText(*file) + "\t<key>a</key>\r\t<nosearch/>\r\t<string>x</string>\r</dict>\r</plist>\r");
}

TEST_F(Dump, AnEntryFoundBySearchShowsItsMark)
{
    auto file = savedAndRead([](plistDict& root) {
        root.SetString("a", "x");
        root.SetString("b", "needle");
        root.child("D")->SetString("c", "z");
    });
    ASSERT_TRUE(file->Find("needle"));
    // The search first gives every value a (false) mark, so every scalar entry shows one, found or not; the
    // dict read from the file holds none.
    const QString text = plistui::DumpText(*file->root, 1);
    // A mark line has the same indent as its key. The entry inside the dict is one level deeper,
    // so both its lines start with two tabs where the dict's own start with one.
    EXPECT_EQ(text, "\t<key>a</key>\r\t<search/>\r\t<string>x</string>\r"
                    "\t<key>b</key>\r\t<search/>\r\t<string>needle</string>\r"
                    "\t<key>D</key>\r\t<nosearch/>\r\t<dict>\r\t\t<key>c</key>\r\t\t<search/>\r"
                    "\t\t<string>z</string>\r\t</dict>\r");
}

// The line after a key shows whether the entry holds a search mark at all, whatever the mark's value.
TEST_F(Dump, EveryEntryHoldingAMarkShowsItTrueOrFalse)
{
    // One row: the action runs on a freshly read tree, then the line after the key is compared
    // with the expected mark line. The first field only labels a failure.
    struct Case
    {
        const char* how;
        std::function<void(plist&)> act;
        const char* key;
        const char* markLine;
    };
    const Case cases[] = {
        {"read from the file", [](plist&) {}, "a", "<nosearch/>"},
        {"written by a setter", [](plist& f) { f.root->SetString("a", "y"); }, "a", "<search/>"},
        {"a new dict", [](plist& f) { f.root->AddChild("New"); }, "New", "<search/>"},
        {"a new array", [](plist& f) { f.root->AddArray("List"); }, "List", "<search/>"},
        {"marks cleared", [](plist& f) { f.ClearSearch(f.root.get()); }, "a", "<search/>"},
        {"dict, marks cleared", [](plist& f) { f.ClearSearch(f.root.get()); }, "D", "<nosearch/>"},
        {"found", [](plist& f) { f.Find("x"); }, "a", "<search/>"},
        {"searched, not found", [](plist& f) { f.Find("x"); }, "b", "<search/>"},
        {"dict, searched", [](plist& f) { f.Find("x"); }, "D", "<nosearch/>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Read anew for every row, so that marks left by one action cannot show up in the next.
        auto file = savedAndRead([](plistDict& root) {
            root.SetString("a", "x");
            root.SetString("b", "other");
            root.child("D")->SetString("c", "z");
        });
        c.act(*file);
        const QString text = plistui::DumpText(*file->root, 0);
        const QString keyLine = QStringLiteral("<key>%1</key>\r").arg(QString::fromLatin1(c.key));
        // At level 0 the top entries have no tabs, so the key line can be searched for, and the
        // mark line compared, without any indent.
        const qsizetype at = text.indexOf(keyLine);
        ASSERT_GE(at, 0) << text.toStdString();
        // Skips the key line and takes the text up to the next \r. For key a the key line is 13
        // characters long, and what follows it starts with the mark line.
        EXPECT_EQ(text.mid(at + keyLine.size()).section(u'\r', 0, 0), QString::fromLatin1(c.markLine));
    }
}

// A tree built in memory: the setters and the child makers leave a (false) search mark on every key they write.
TEST_F(Dump, NodesOfEveryKind)
{
    plist file{platform::FolderItem(path)};
    plistDict& root = *file.root;
    // Asking for a child that does not exist creates it as a dict, so no AddChild is needed first.
    root.child("D")->SetString("k", "v");
    root.AddChild("E");
    root.AddArray("A");
    root.child("A")->AppendString("one");
    root.child("A")->AppendInteger(2);
    root.AddArray("Empty");
    root.SetString("lt", "a<b>c");
    root.SetBoolean("t", true);
    root.SetBoolean("f", false);
    root.SetData("bin", "AAEC");
    const QString text = plistui::DumpText(root, 1);
    // Array elements have no key line and therefore no mark line either. Empty containers shrink
    // to one tag, angle brackets in a string are escaped, and data stands on a line of its own at
    // the indent of its tags.
    const QString expected =
        "\t<key>D</key>\r\t<search/>\r\t<dict>\r\t\t<key>k</key>\r\t\t<search/>\r\t\t<string>v</string>\r\t</"
        "dict>\r"
        "\t<key>E</key>\r\t<search/>\r\t<dict/>\r"
        "\t<key>A</key>\r\t<search/>\r\t<array>\r\t\t<string>one</string>\r\t\t<integer>2</integer>\r\t</array>\r"
        "\t<key>Empty</key>\r\t<search/>\r\t<array/>\r"
        "\t<key>lt</key>\r\t<search/>\r\t<string>a&lt;b&gt;c</string>\r"
        "\t<key>t</key>\r\t<search/>\r\t<true/>\r"
        "\t<key>f</key>\r\t<search/>\r\t<false/>\r"
        "\t<key>bin</key>\r\t<search/>\r\t<data>\r\tAAEC\r\t</data>\r";
    EXPECT_EQ(text, expected);
}

// Dump with a level adds to the text already on the clipboard. The level is the number of tabs
// before the outermost entries.
TEST_F(Dump, ANodeIsAppendedAtItsLevel)
{
    plist file{platform::FolderItem(path)};
    file.root->child("D")->SetString("k", "v");
    plistDict& d = *file.root->child("D");

    QGuiApplication::clipboard()->setText("before\r");
    plistui::Dump(d, 0);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("before\r<key>k</key>\r<search/>\r<string>v</string>\r"));

    // Emptied so that the second dump is compared alone. At level 3 the dict's key gets three tabs
    // and the entry inside it four.
    QGuiApplication::clipboard()->setText(QString());
    plistui::Dump(*file.root, 3);
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QString("\t\t\t<key>D</key>\r\t\t\t<search/>\r\t\t\t<dict>\r\t\t\t\t<key>k</key>\r\t\t\t\t<search/>\r"
                      "\t\t\t\t<string>v</string>\r\t\t\t</dict>\r"));
}

// Covers a dict whose name starts with the word, in either case, and a plain entry whose key ends
// with it. In the two dicts the inner key is just 1, so the mask has to follow from the dict's
// name.
TEST_F(Dump, PasswordsAreMasked)
{
    plist file{platform::FolderItem(path)};
    file.root->child("Password")->SetString("1", "secret1");
    file.root->child("passwordSMTP")->SetString("1", "secret2");
    file.root->SetString("SMTP_Password", "secret3");
    file.root->SetString("Login", "ann");
    const QString text = plistui::DumpText(file);
    EXPECT_FALSE(text.contains("secret"));
    EXPECT_EQ(text.count("<string>********</string>"), 3);
    EXPECT_TRUE(text.contains("<string>ann</string>"));
}

// Compares the file's bytes from before the dump with those of a save made after it, so a dump
// that altered an entry would show up on disk.
TEST_F(Dump, ChangesNeitherTheTreeNorTheErrorState)
{
    auto file = savedAndRead([](plistDict& root) {
        root.SetString("a", "x");
        root.child("D")->SetInteger("n", 5);
    });
    const QByteArray before = readBytes(path);
    // Set through the root dict but read back from the file object, which holds the error state
    // for the whole tree.
    file->root->SetError(true, "earlier error");
    plistui::Dump(*file);
    // Checked before the save below, because a successful save resets the error.
    EXPECT_TRUE(file->error);
    EXPECT_EQ(file->errorMessage, "earlier error");
    file->Save();
    EXPECT_EQ(readBytes(path), before);
}

} // namespace
