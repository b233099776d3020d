// The XML form: what the reader makes of a file, what the writer makes of a tree, and round trips through both.
#include "plist/plist_file.h"

#include "support/qt_printers.h"
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// WriterLines compares a whole saved file with this text, its entries and kTail, so a changed
// space or line break here must match what the writer puts out for a new file. It ends inside the
// open root dict, which is why test bodies are plain entries indented by one TAB.
const QString kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
                      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                      "<plist version=\"1.0\">\n<dict>\n";
const QString kTail = "</dict>\n</plist>\n";

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened gives an empty array, so a comparison with expected text fails
    // instead of the helper stopping the test.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE needs a void function and leaves only this helper: the calling test goes on after a
// failed open. The QFile closes as it goes out of scope, so the bytes are on disk before a plist
// opens the same path.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

class PlistForm : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // Built from dir, so dir has to stay declared before it. Each test gets its own directory, and
    // the file does not exist until something writes it.
    QString path = dir.path() + "/Orrimo 2.plist";

    // Every call overwrites the same path, so a loop over cases can load one body after another.
    // The body passes through QString and therefore always reaches the file as valid UTF-8.
    std::unique_ptr<plist> load(const QString& body)
    {
        writeBytes(path, (kHead + body + kTail).toUtf8());
        return std::make_unique<plist>(platform::FolderItem(path));
    }
    // A new object sees only the bytes on disk, so a value checked through it has really been
    // saved.
    std::unique_ptr<plist> reload() { return std::make_unique<plist>(platform::FolderItem(path)); }
};

TEST_F(PlistForm, ReaderCases)
{
    struct Case
    {
        const char* what;
        QString body;
        QString key;
        QString type;
        QString value;
    };
    // Line breaks in a string come out as one CR each, whatever the file uses: "a\r\nb\rc" gives
    // "a\rb\rc". In data the line breaks and TABs go, so "QU" and "JD" on two lines give "QUJD".
    // Entities are decoded in one pass: "&amp;lt;" becomes "&lt;" and not "<". Tags match in any
    // letter case, yet an element's type keeps the spelling of the file ("String"), while FALSE is
    // reported as "boolean".
    const Case cases[] = {
        {"empty string", "\t<key>S</key>\n\t<string></string>\n", "S", "string", ""},
        {"two lines", "\t<key>S</key>\n\t<string>one\ntwo</string>\n", "S", "string", "one\rtwo"},
        {"ends with a line break", "\t<key>S</key>\n\t<string>one\n</string>\n", "S", "string", "one\r"},
        {"CR LF and CR line ends", "\t<key>S</key>\r\n\t<string>a\r\nb\rc</string>\r\n", "S", "string", "a\rb\rc"},
        {"continuation keeps its TABs", "\t<key>S</key>\n\t<string>a\n\t\tb</string>\n", "S", "string", "a\r\t\tb"},
        {"data over three lines", "\t<key>D</key>\n\t<data>\n\tQUJD\n\t</data>\n", "D", "data", "QUJD"},
        {"data of blanks", "\t<key>D</key>\n\t<data>\n\t\t\n\t</data>\n", "D", "data", ""},
        {"data lines joined", "\t<key>D</key>\n\t<data>\n\tQU\n\tJD\n\t</data>\n", "D", "data", "QUJD"},
        {"key and value on one line", "\t<key>S</key><string>v</string>\n", "S", "string", "v"},
        {"capital tags", "\t<KEY>S</KEY>\n\t<String>v</String>\n", "S", "String", "v"},
        {"unknown element", "\t<key>U</key>\n\t<colour>red</colour>\n", "U", "colour", "red"},
        {"entities once", "\t<key>S</key>\n\t<string>&amp;lt; &lt;b&gt; &amp;</string>\n", "S", "string", "&lt; <b> &"},
        {"raw ampersand kept", "\t<key>S</key>\n\t<string>Tom & Jerry &foo;</string>\n", "S", "string",
         "Tom & Jerry &foo;"},
        {"key verbatim", "\t<key>a<b&lt;</key>\n\t<string>v</string>\n", "a<b&lt;", "string", "v"},
        {"booleans", "\t<key>B</key>\n\t<FALSE/>\n", "B", "boolean", "false"},
        {"empty element", "\t<key>I</key>\n\t<integer/>\n", "I", "integer", ""},
        {"comment skipped", "\t<!-- note -->\n\t<key>S</key>\n\t<string>v</string>\n", "S", "string", "v"},
        {"later duplicate wins", "\t<key>S</key>\n\t<string>a</string>\n\t<key>S</key>\n\t<string>b</string>\n", "S",
         "string", "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto file = load(c.body);
        EXPECT_FALSE(file->error) << file->errorMessage.toStdString();
        EXPECT_EQ(file->root->GetType(c.key), c.type);
        EXPECT_EQ(file->root->GetValue(c.key), c.value);
    }
}

// A CDATA section (as a hand edit or another tool may write) holds its text as it stands: no escapes, and no
// markup until its "]]>", not even a closing tag or "><"; a save writes that text escaped, which reads back the same.
TEST_F(PlistForm, CdataSectionsReadAsTheirOwnText)
{
    struct Case
    {
        const char* what;
        QString body;
        QString value;
    };
    // In the second row "a&amp;" gives "a&", the section adds "&amp;<b>" untouched and the last
    // "&lt;" gives "<", together "a&&amp;<b><". Line breaks inside a section still turn into CR,
    // as the row over several lines shows.
    const Case cases[] = {
        {"password with < and &", "\t<key>S</key>\n\t<string><![CDATA[p<w&1]]></string>\n", "p<w&1"},
        {"entities outside, none inside", "\t<key>S</key>\n\t<string>a&amp;<![CDATA[&amp;<b>]]>&lt;</string>\n",
         "a&&amp;<b><"},
        {"closing tag inside", "\t<key>S</key>\n\t<string><![CDATA[x</string>y]]></string>\n", "x</string>y"},
        {"pieces and a key inside", "\t<key>S</key>\n\t<string><![CDATA[a><key>K</key><b]]></string>\n",
         "a><key>K</key><b"},
        {"over lines, blanks kept", "\t<key>S</key>\n\t<string><![CDATA[one\n\t</dict>\n]]>two</string>\n",
         "one\r\t</dict>\rtwo"},
        {"two sections", "\t<key>S</key>\n\t<string><![CDATA[<]]>-<![CDATA[>]]></string>\n", "<->"},
        {"empty section", "\t<key>S</key>\n\t<string><![CDATA[]]></string>\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The extra entry shows that the reader goes on at the right place: a section ended too
        // early, at an inner closing tag for instance, would disturb what follows it.
        auto file = load(c.body + "\t<key>After</key>\n\t<string>next</string>\n");
        EXPECT_FALSE(file->error) << file->errorMessage.toStdString();
        EXPECT_EQ(file->root->GetValue("S"), c.value);
        EXPECT_EQ(file->root->GetValue("After"), "next");
        // Matters for the row with a <key> inside its section, which must stay text and not become
        // an entry of the root.
        EXPECT_FALSE(file->root->Exists("K"));
        file->Save();
        EXPECT_EQ(reload()->root->GetValue("S"), c.value);
    }
}

TEST_F(PlistForm, ContainersAndArrayNumbering)
{
    auto file = load("\t<key>E</key>\n\t<dict/>\n\t<key>A</key>\n\t<array/>\n"
                     "\t<key>L</key>\n\t<array>\n\t\t<data>\n\t\tQUJD\n\t\t</data>\n\t\t<string>s</string>\n"
                     "\t\t<dict>\n\t\t\t<key>k</key>\n\t\t\t<true/>\n\t\t</dict>\n\t</array>\n"
                     "\t<key>After</key>\n\t<integer>1</integer>\n");
    // Stops here on a failed read, because child() creates a dict that is missing and the checks
    // below would then run on empty nodes.
    ASSERT_FALSE(file->error) << file->errorMessage.toStdString();
    plistDict& root = *file->root;
    // Has to come before the child() calls: a missing "E" would be created by the next line and
    // pass as an empty dict. The four are E, A, L and After; what L holds is not counted.
    EXPECT_EQ(root.count(), 4);
    EXPECT_EQ(root.child("E")->count(), 0);
    EXPECT_TRUE(root.child("A")->isArray);
    plistDictPtr list = root.child("L");
    EXPECT_TRUE(list->isArray);
    // Array elements have no key in the file; their position, from "0", serves as the key. Here
    // "0" is the data, "1" the string and index 2 the dict.
    EXPECT_EQ(list->GetData("0"), "QUJD");
    EXPECT_EQ(list->GetString("1"), "s");
    EXPECT_TRUE(list->index(2)->GetBoolean("k", false));
    // An entry behind the nested containers shows that the reader has climbed back to the root
    // after </array>.
    EXPECT_EQ(root.GetInteger("After"), 1);
}

// Elements of a node and of its parent may share a line, as other writers put them: the reader reads them all.
TEST_F(PlistForm, ElementsSharingALineWithTheirParents)
{
    struct Case
    {
        const char* what;
        QByteArray bytes;
    };
    const QByteArray head = kHead.toUtf8();
    // Whole files rather than bodies, since the first row also changes the closing lines that
    // load() would add. In the third row </array></dict> ends E and then D, so After must land in
    // the root and not in D.
    const Case cases[] = {
        {"both closing tags on the last line",
         head + "\t<key>D</key>\n\t<dict>\n\t\t<key>a</key>\n\t\t<string>x</string>\n\t</dict>\n"
                "\t<key>After</key>\n\t<string>y</string>\n</dict></plist>\n"},
        {"a child opened and closed on one line",
         head + "\t<key>D</key>\n\t<dict><key>a</key><string>x</string></dict>\n"
                "\t<key>After</key>\n\t<string>y</string>\n</dict>\n</plist>\n"},
        {"two nodes closed on one line",
         head + "\t<key>D</key>\n\t<dict>\n\t\t<key>a</key><string>x</string>\n\t\t<key>E</key>\n\t\t<array>\n"
                "\t\t\t<true/>\n\t\t</array></dict>\n\t<key>After</key><string>y</string>\n</dict>\n</plist>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(path, c.bytes);
        auto file = reload();
        EXPECT_FALSE(file->error) << file->errorMessage.toStdString();
        EXPECT_EQ(file->root->child("D")->GetString("a"), "x");
        EXPECT_EQ(file->root->GetString("After"), "y");
    }
}

// Bytes that are not UTF-8 (a value typed in another encoding) are read as Latin-1 characters, the UTF-8 around
// them as UTF-8; a save writes them in UTF-8.
TEST_F(PlistForm, BytesThatAreNotUtf8ReadAsLatin1)
{
    // The literal is joined to a QByteArray so that its bytes stay raw; through load() the QString
    // would replace the invalid ones. E9 before "t" starts no valid sequence and reads as é, C3 A9
    // is é in UTF-8, E2 82 AC is the euro sign, and the last C3, with "<" behind it, stands alone
    // and reads as Ã.
    writeBytes(path, kHead.toUtf8() + "\t<key>P</key>\n\t<string>\xE9t\xE9 \xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xC3</string>\n" +
                         kTail.toUtf8());
    auto file = reload();
    ASSERT_FALSE(file->error) << file->errorMessage.toStdString();
    const QString expected = QString::fromUtf8("\u00E9t\u00E9 \u00E9t\u00E9 \u20AC \u00C3");
    EXPECT_EQ(file->root->GetString("P"), expected);
    file->Save();
    // Looks at the bytes and not only at the value read back: an é that was the single byte E9
    // must now be C3 A9.
    EXPECT_TRUE(readBytes(path).contains(("<string>" + expected + "</string>").toUtf8()));
    EXPECT_EQ(reload()->root->GetString("P"), expected);
}

TEST_F(PlistForm, FileThatBeginsWithTheRootDict)
{
    // With nothing ahead of the root dict there is no header to keep, and the save must not add
    // the standard one.
    writeBytes(path, "<dict>\n\t<key>S</key>\n\t<string>v</string>\n</dict>\n</plist>\n");
    plist file{platform::FolderItem(path)};
    EXPECT_FALSE(file.error);
    EXPECT_EQ(file.root->GetString("S"), "v");
    file.Save();
    EXPECT_EQ(readBytes(path), "<dict>\n\t<key>S</key>\n\t<string>v</string>\n</dict>\n</plist>\n");
}

TEST_F(PlistForm, WriterLines)
{
    // The braces matter: with round brackets this line would declare a function. The file does not
    // exist yet, so the object starts with an empty root and the writer uses its standard header.
    plist file{platform::FolderItem(path)};
    plistDict& root = *file.root;
    root.SetString("S", "");
    root.SetInteger("I", 0);
    root.SetBoolean("B", true);
    root.SetString("Esc", "<b> & &lt;");
    root.SetData("D", "QUJD");
    // A call to child() alone is enough to create the dict, which is then written as <dict/>.
    root.child("Empty");
    root.AddArray("None");
    root.child("Sub")->SetBoolean("x", false);
    root.AddArray("L");
    // child() returns the array made by AddArray, since the key exists; each Append call adds one
    // element behind the last.
    root.child("L")->AppendString("a");
    root.child("L")->AppendArray();
    root.SetString("key<with>", "v");
    file.Save();
    // One comparison of the full text also fixes the order of entries, which is the order they
    // were set in, and the indent of one more TAB per level. Values are escaped, so "&lt;" becomes
    // "&amp;lt;" and reads back unchanged, but a key is written as it stands, just as the reader
    // takes it.
    EXPECT_EQ(QString::fromUtf8(readBytes(path)),
              kHead +
                  "\t<key>S</key>\n\t<string></string>\n"
                  "\t<key>I</key>\n\t<integer>0</integer>\n"
                  "\t<key>B</key>\n\t<true/>\n"
                  "\t<key>Esc</key>\n\t<string>&lt;b&gt; &amp; &amp;lt;</string>\n"
                  "\t<key>D</key>\n\t<data>\n\tQUJD\n\t</data>\n"
                  "\t<key>Empty</key>\n\t<dict/>\n"
                  "\t<key>None</key>\n\t<array/>\n"
                  "\t<key>Sub</key>\n\t<dict>\n\t\t<key>x</key>\n\t\t<false/>\n\t</dict>\n"
                  "\t<key>L</key>\n\t<array>\n\t\t<string>a</string>\n\t\t<array/>\n\t</array>\n"
                  "\t<key>key<with></key>\n\t<string>v</string>\n" +
                  kTail);
}

TEST_F(PlistForm, RoundTripsKeepEveryValue)
{
    const platform::Date when = *platform::Date::FromLocalFields(1969, 7, 20, 20, 17, 40);
    {
        // The inner block destroys this object before the file is read again, so the checks below
        // cannot see its tree.
        plist file{platform::FolderItem(path)};
        plistDict& root = *file.root;
        // CR is the line break inside values; the one at the end would be lost if either side
        // trimmed the text.
        root.SetString("CR", "line one\rline two\r");
        root.SetString("Amp", "a & b");
        root.SetString("AmpEntity", "&amp;");
        root.SetString("LtEntity", "&lt;b&gt;");
        root.SetString("Tabs", "first\r\t\tindented\r  spaced");
        root.SetString("Html", "<p class=\"x\">Hi</p>");
        // Written with six significant digits this would turn into 1.71235e+09, so the text is
        // checked below as well as the number.
        root.SetDouble("Mod", 1712345678);
        root.SetDouble("Negative", -86400);
        root.SetDouble("Small", 1.0 / 3);
        root.SetDate("When", when);
        root.SetString("Unicode", QString::fromUtf8("Kalender \xc3\xa9t\xc3\xa9 \xe2\x82\xac"));
        root.child("EmptyDict");
        root.AddArray("EmptyArray");
        root.AddArray("Rows");
        for (const char* v : {"a", "b", "c", "d"})
            root.child("Rows")->AppendString(v);
        // Removes by position: "b" goes and the later elements move up, so "c" is found under "1"
        // and "d" under "2" after the reload.
        root.child("Rows")->Remove(1);
        file.Save();
        ASSERT_FALSE(file.error) << file.errorMessage.toStdString();
    }
    const QByteArray first = readBytes(path);
    auto file = reload();
    ASSERT_FALSE(file->error) << file->errorMessage.toStdString();
    plistDict& root = *file->root;
    EXPECT_EQ(root.GetString("CR"), "line one\rline two\r");
    EXPECT_EQ(root.GetString("Amp"), "a & b");
    EXPECT_EQ(root.GetString("AmpEntity"), "&amp;");
    EXPECT_EQ(root.GetString("LtEntity"), "&lt;b&gt;");
    EXPECT_EQ(root.GetString("Tabs"), "first\r\t\tindented\r  spaced");
    EXPECT_EQ(root.GetString("Html"), "<p class=\"x\">Hi</p>");
    EXPECT_EQ(root.GetString("Mod"), "1712345678");
    EXPECT_DOUBLE_EQ(root.GetDouble("Mod"), 1712345678);
    EXPECT_DOUBLE_EQ(root.GetDouble("Negative"), -86400);
    EXPECT_DOUBLE_EQ(root.GetDouble("Small"), 1.0 / 3);
    EXPECT_EQ(root.GetDate("When")->TotalSeconds(), when.TotalSeconds());
    EXPECT_EQ(root.GetString("Unicode"), QString::fromUtf8("Kalender \xc3\xa9t\xc3\xa9 \xe2\x82\xac"));
    EXPECT_EQ(root.GetType("EmptyDict"), "dict");
    // Also fails if the entry was lost, because child() would then create a dict and not an array.
    EXPECT_TRUE(root.child("EmptyArray")->isArray);
    plistDictPtr rows = root.child("Rows");
    EXPECT_EQ(rows->count(), 3);
    EXPECT_EQ(rows->GetString("0"), "a");
    EXPECT_EQ(rows->GetString("1"), "c");
    EXPECT_EQ(rows->GetString("2"), "d");

    file->Save();
    EXPECT_EQ(readBytes(path), first); // a second round changes no byte
}

TEST_F(PlistForm, HeaderLinesComeBackVerbatim)
{
    // The DOCTYPE differs from the one in kHead and a comment precedes <plist>, so a writer that
    // put out its standard header would be noticed.
    const QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"other.dtd\">\n"
                            "<!-- written by hand -->\n"
                            "<plist version=\"1.0\">\n<dict>\n\t<key>K</key>\n\t<string>v</string>\n</dict>\n"
                            "</plist>\n<!-- trailing text is not kept -->\n";
    writeBytes(path, text);
    plist file{platform::FolderItem(path)};
    file.Save();
    // The second save shows that the kept header lines are written once per save and do not pile
    // up.
    file.Save();
    EXPECT_EQ(readBytes(path), text.left(text.indexOf("<!-- trailing")));
}

} // namespace
