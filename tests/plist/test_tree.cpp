// Typed values, defaults, type checks, children, the entry cursor and the error recording of tree nodes.
#include "plist/plist_file.h"

#include "support/qt_printers.h"
#include "support/time_zone.h"
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A file object over a file that does not exist: an empty root that reports into it.
class PlistTree : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // Needs dir before it and root after it, as members are initialised in the order they are
    // declared.
    plist file{platform::FolderItem(dir.path() + "/none.plist")};
    plistDict& root = *file.root;

    void expectError(const QString& message)
    {
        EXPECT_TRUE(file.error);
        EXPECT_EQ(file.errorMessage, message);
    }
    void expectNoError() { EXPECT_FALSE(file.error) << file.errorMessage.toStdString(); }
};

// A getter on a missing key creates the entry, with the type of the getter: after
// GetInteger("UploadTime", 30) the key exists as an integer and GetString reads "30". The default
// of GetBoolean, if none is given, is true.
TEST_F(PlistTree, GettersStoreTheirDefaultWhenTheKeyIsMissing)
{
    EXPECT_EQ(root.GetInteger("UploadTime", 30), 30);
    EXPECT_EQ(root.GetType("UploadTime"), "integer");
    EXPECT_EQ(root.GetString("UploadTime"), "30");
    EXPECT_TRUE(root.GetBoolean("UseLogFile"));
    EXPECT_EQ(root.GetType("UseLogFile"), "boolean");
    EXPECT_EQ(root.GetString("SMTP_From", "me@example.org"), "me@example.org");
    EXPECT_EQ(root.GetData("Blob"), "");
    // GetData is the exception: the entry it creates is a string and not data.
    EXPECT_EQ(root.GetType("Blob"), "string");
    EXPECT_DOUBLE_EQ(root.GetDouble("Mod", 1212345678), 1212345678);
    EXPECT_EQ(root.GetString("Mod"), "1212345678");
    EXPECT_DOUBLE_EQ(root.GetReal("R", 2.5), 2.5);
    EXPECT_EQ(root.GetInteger("Zero", 0), 0);
    EXPECT_EQ(root.GetString("Zero"), "0");
    expectNoError();
}

TEST_F(PlistTree, GettersOnEntriesOfAnotherType)
{
    root.child("Section");
    root.SetString("Text", "hello");
    root.SetString("Twelve", "12");
    root.SetDouble("Real", 2.5);
    root.SetDate("When", *platform::Date::FromLocalFields(2008, 5, 7, 9, 5, 3));

    // Each check runs inside the loop, right before the error is looked at, because the next call
    // on the tree may change the recorded error.
    struct Case
    {
        const char* what;
        std::function<bool()> check;
        QString message; // empty: no error
    };
    // The order of rows matters: "string of a date" follows a failing row and expects no error, so
    // a getter that succeeds must clear what the one before recorded. An existing entry never
    // falls back to the default: the boolean of a dict is false despite true being passed, and the
    // integer of "hello" is 0 and not 5.
    const Case cases[] = {
        {"string of a dict", [&] { return root.GetString("Section") == ""; }, "Key Section does not exist"},
        {"integer of a dict", [&] { return root.GetInteger("Section") == 0; }, "Illegal Type: Section is a dict"},
        {"boolean of a dict", [&] { return !root.GetBoolean("Section", true); }, "Type Mismatch: Section is a dict"},
        {"boolean of a string", [&] { return !root.GetBoolean("Text", true); }, "Type Mismatch: Text is a string"},
        {"integer of a date", [&] { return root.GetInteger("When") == -1; }, "Type Mismatch: When is a date"},
        {"double of a date", [&] { return root.GetDouble("When") == -1.0; }, "Type Mismatch: When is a date"},
        {"string of a date", [&] { return root.GetString("When") == "2008-05-07T09:05:03Z"; }, ""},
        {"integer of a numeric string", [&] { return root.GetInteger("Twelve") == 12; }, ""},
        {"integer of a text", [&] { return root.GetInteger("Text", 5) == 0; }, ""},
        {"integer of a real", [&] { return root.GetInteger("Real") == 2; }, ""},
        {"date of a dict", [&] { return !root.GetDate("Section").has_value(); }, "Illegal Type: Section is a dict"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(c.check());
        if (c.message.isEmpty())
            expectNoError();
        else
            expectError(c.message);
    }
}

TEST_F(PlistTree, SettersRefuseAnotherTypeAndKeepTheEntry)
{
    root.SetInteger("N", 7);
    root.SetString("N", "seven");
    expectError("Type Mismatch: N is a integer");
    EXPECT_EQ(root.GetType("N"), "integer");
    EXPECT_EQ(root.GetString("N"), "7");

    // Integer and real count as different types, so even a number is refused here.
    root.SetDouble("N", 1.5);
    expectError("Type Mismatch: N is a integer");
    root.AddArray("List");
    root.SetBoolean("List", true);
    expectError("Type Mismatch: List is a array");

    // The first call creates the entry and the second replaces its value, which is allowed as the
    // type is the same. The error left by the refused SetBoolean must be gone afterwards.
    root.SetString("S", "a");
    root.SetString("S", "b");
    expectNoError();
    EXPECT_EQ(root.GetString("S"), "b");

    root.SetData("S", "QUJD"); // data goes over any type, without touching the error
    EXPECT_EQ(root.GetType("S"), "data");
    EXPECT_EQ(root.GetData("S"), "QUJD");
}

TEST_F(PlistTree, NumberTexts)
{
    // SetInteger takes a double and rounds halves away from zero: 2.5 gives 3, where rounding to
    // even would give 2, and -3.5 gives -4.
    root.SetInteger("Half", 2.5);
    root.SetInteger("Negative", -3.5);
    root.SetInteger("Zero", 0);
    root.SetDouble("Time", 1212345678);
    root.SetDouble("Fraction", 0.1);
    // Only the number is compared for this one, so the form of its text is left open.
    root.SetDouble("Huge", 1e300);
    EXPECT_EQ(root.GetString("Half"), "3");
    EXPECT_EQ(root.GetString("Negative"), "-4");
    EXPECT_EQ(root.GetString("Zero"), "0");
    EXPECT_EQ(root.GetString("Time"), "1212345678");
    EXPECT_EQ(root.GetString("Fraction"), "0.1");
    EXPECT_DOUBLE_EQ(root.GetDouble("Huge"), 1e300);
    // Reading stops at the first character that no longer fits a number: "1.5e3" is used and "xyz"
    // ignored. An empty text counts as 0.
    root.SetString("Exp", "1.5e3xyz");
    EXPECT_DOUBLE_EQ(root.GetDouble("Exp"), 1500);
    root.SetString("Empty", "");
    EXPECT_DOUBLE_EQ(root.GetDouble("Empty"), 0);
}

TEST_F(PlistTree, BooleansAndKeysIgnoreLetterCase)
{
    root.SetBoolean("Passive", false);
    EXPECT_FALSE(root.GetBoolean("passive", true));
    root.SetBoolean("PASSIVE", true);
    EXPECT_TRUE(root.GetBoolean("Passive"));
    // Still one entry: "PASSIVE" found the existing "Passive" and replaced its value.
    EXPECT_EQ(root.count(), 1);
    EXPECT_TRUE(root.Exists("pAsSiVe"));
}

TEST_F(PlistTree, DateTextsAndParsing)
{
    const platform::Date newYear = *platform::Date::FromLocalFields(2007, 1, 1);
    root.SetDate("D", newYear);
    // The local fields go into the text as they are; the "Z" brings no shift by the zone of the
    // machine.
    EXPECT_EQ(root.GetString("D"), "2007-01-01T00:00:00Z");

    struct Case
    {
        QString text;
        std::optional<platform::Date> expected;
    };
    // Parts of the time that are left out count as zero, so "2007-01-01T13" is 13:00:00. "17" is
    // no complete date and 30 February does not exist, so both give no value.
    const Case cases[] = {
        {"2008-05-07T09:05:03Z", platform::Date::FromLocalFields(2008, 5, 7, 9, 5, 3)},
        {"2007-01-01", newYear},
        {"2007-01-01T13:45:00", platform::Date::FromLocalFields(2007, 1, 1, 13, 45, 0)},
        {"2007-01-01T13", platform::Date::FromLocalFields(2007, 1, 1, 13, 0, 0)},
        {"17", std::nullopt},
        {"2007-02-30", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        root.Remove("V");
        root.SetString("V", c.text); // a string holding a date text reads as a date
        const std::optional<platform::Date> got = root.GetDate("V");
        // Must stop the test on a mismatch, since both optionals are dereferenced below.
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_EQ(got->TotalSeconds(), c.expected->TotalSeconds());
            expectNoError();
        } else {
            expectError("Could not create date object from V(" + c.text + ")");
        }
    }

    // Taken once and used for both the default and the comparison, so the clock moving on cannot
    // make them differ.
    const platform::Date now;
    const std::optional<platform::Date> stored = root.GetDate("Missing", now);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->TotalSeconds(), now.TotalSeconds());
}

// A stored date reads back the time it holds on the days the clock changes, and writes back the same text.
TEST_F(PlistTree, DatesOnTheDaysTheClockChangesKeepTheirTime)
{
    // Has to be set before a date is made, because the conversions use the local zone.
    testsupport::ScopedTimeZone tz("Europe/Paris");
    // Paris is two hours ahead of UTC in July, 7200 seconds. Without the zone data there would be
    // no clock change, and the test would pass without testing one.
    ASSERT_EQ(testsupport::LocalOffsetAtNoon(2024, 7, 15), 7200) << "install the tzdata package";
    // On 31 March the clock jumps from 02:00 to 03:00, so midnight plus ten elapsed hours would be
    // 11:00 and not 10:00. On 27 October it goes back from 03:00 to 02:00, and 02:30 occurs twice.
    for (const char* text : {"2024-03-31T10:00:00Z", "2024-03-31T00:00:00Z", "2024-03-31T23:59:59Z",
                             "2024-10-27T10:00:00Z", "2024-10-27T02:30:00Z"}) {
        SCOPED_TRACE(text);
        root.Remove("When");
        root.SetString("When", text);
        const std::optional<platform::Date> got = root.GetDate("When");
        ASSERT_TRUE(got.has_value());
        root.SetDate("Again", *got);
        EXPECT_EQ(root.GetString("Again"), text);
    }
    root.SetString("When", "2024-03-31T10:00:00Z");
    EXPECT_EQ(root.GetDate("When")->Hour(), 10);
}
TEST_F(PlistTree, ChildrenAreCreatedOnceAndScalarsAreNeverReplaced)
{
    plistDictPtr first = root.child("Section");
    expectNoError();
    // The same node, not a copy: the key is found in any letter case and nothing new is made.
    EXPECT_EQ(root.child("section"), first);
    EXPECT_EQ(root.GetType("Section"), "dict");
    EXPECT_EQ(first->name, "Section");
    EXPECT_EQ(first->parent, &root);
    // The link through which a node reports its errors to the file object.
    EXPECT_EQ(first->rootClass, &file);
    EXPECT_FALSE(first->isArray);

    root.SetString("Text", "keep");
    // The result is not null even when the key holds a scalar, so chained calls need no check;
    // what is set on this node never reaches the tree.
    plistDictPtr detached = root.child("Text");
    ASSERT_NE(detached, nullptr);
    expectError("Child exists: Text already exists");
    detached->SetString("x", "y"); // usable, and it reports nowhere
    EXPECT_EQ(root.GetString("Text"), "keep");

    // Unlike child(), which quietly returns an existing container, AddChild records an error for
    // it.
    root.AddChild("Section");
    expectError("Child exists: Section already exists");

    plistDictPtr numbered = root.child("3");
    // index() looks for the key "3" and not for the fourth entry: the root has only Section, Text
    // and 3. Unlike child(), it creates nothing for a number that is missing.
    EXPECT_EQ(root.index(3), numbered);
    EXPECT_EQ(root.index(4), nullptr);
    EXPECT_FALSE(root.Exists("4"));
}

TEST_F(PlistTree, CursorWalksEntriesInOrder)
{
    for (const char* key : {"a", "b", "c"})
        root.SetString(key, "v");
    root.child("d");
    EXPECT_EQ(root.count(), 4);

    QStringList seen;
    root.MoveFirst();
    // eof turns true only when MoveNext steps past the last entry, so "d" is still visited. On an
    // empty node MoveFirst sets it at once and such a loop never runs.
    while (!root.eof) {
        seen << root.CurrentKey();
        root.MoveNext();
    }
    EXPECT_EQ(seen, (QStringList{"a", "b", "c", "d"}));
    root.MoveLast();
    EXPECT_EQ(root.CurrentKey(), "d");

    plistDict empty;
    empty.MoveFirst();
    EXPECT_EQ(empty.CurrentKey(), "");
    EXPECT_TRUE(empty.eof);
}

TEST_F(PlistTree, MakeTwo)
{
    EXPECT_EQ(root.MakeTwo(0), "00");
    EXPECT_EQ(root.MakeTwo(9), "09");
    EXPECT_EQ(root.MakeTwo(10), "10");
    // Two is the least width; longer numbers are not cut.
    EXPECT_EQ(root.MakeTwo(123), "123");
}

TEST(PlistDetachedNode, WorksWithoutAFileAndRecordsNothing)
{
    plistDict node;
    EXPECT_EQ(node.GetInteger("n", 4), 4);
    // "n" became an integer through the default stored above, so a string is refused just as in a
    // file's tree.
    node.SetString("n", "x"); // refused, silently
    EXPECT_EQ(node.GetString("n"), "4");
    EXPECT_FALSE(node.GetBoolean("n"));
}

TEST(PlistLargeNode, LookupsStayCorrectPastTheIndexThreshold)
{
    plistDict node;
    // Key i stands at position i - 1, so "250" is at position 249 and "251" at 250.
    for (int i = 1; i <= 500; ++i)
        node.SetString(QString::number(i), QStringLiteral("v%1").arg(i));
    node.Remove("250");
    EXPECT_EQ(node.count(), 499);
    EXPECT_FALSE(node.Exists("250"));
    // The neighbours of the gap and both ends, where a lookup that was not adjusted after the
    // removal would go wrong.
    for (int i : {1, 249, 251, 500})
        EXPECT_EQ(node.GetString(QString::number(i)), QStringLiteral("v%1").arg(i));
    // "251" has moved up into the place of the removed key.
    EXPECT_EQ(node.KeyAt(249), "251");
}

} // namespace
