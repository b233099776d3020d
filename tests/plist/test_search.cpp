// Search of the whole tree, and node paths.
#include "plist/plist_file.h"
#include "support/qt_printers.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class PlistSearch : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // Order of declaration counts: the path needs dir, and root refers into file.
    plist file{platform::FolderItem(dir.path() + "/s.plist")};
    plistDict& root = *file.root;

    // Search follows this order. The empty dict and array stand between matches so that the search
    // has to step over containers without entries.
    void SetUp() override
    {
        root.SetString("First", "calendar home");
        root.child("Empty");
        root.AddArray("NoItems");
        root.child("Inner")->SetString("Deep", "Work CALENDAR");
        root.SetString("Other", "nothing");
        root.SetString("Last", "my calendar");
    }
};

TEST_F(PlistSearch, FindAndFindNextReturnEachMatchOnce)
{
    ASSERT_TRUE(file.Find("Calendar"));
    EXPECT_EQ(file.foundKey, "First");
    EXPECT_EQ(file.foundDict, &root);
    ASSERT_TRUE(file.FindNext("Calendar"));
    EXPECT_EQ(file.foundKey, "Deep");
    EXPECT_EQ(file.foundValue, "Work CALENDAR");
    EXPECT_EQ(file.foundType, "string");
    EXPECT_EQ(file.foundDict, root.child("Inner").get());
    // The last match lay inside Inner, so the search must climb back to the root and go on behind
    // that node.
    ASSERT_TRUE(file.FindNext("Calendar"));
    EXPECT_EQ(file.foundKey, "Last");
    EXPECT_FALSE(file.FindNext("Calendar"));
    // A FindNext without a match leaves the found fields alone, whereas a failed Find empties
    // foundKey.
    EXPECT_EQ(file.foundKey, "Last");

    ASSERT_TRUE(file.Find("calendar")); // starts over
    EXPECT_EQ(file.foundKey, "First");
}

TEST_F(PlistSearch, FindNextWithAnotherTextStartsOver)
{
    ASSERT_TRUE(file.Find("calendar"));
    // "o" is a new text, so the search restarts and meets "calendar home" again.
    ASSERT_TRUE(file.FindNext("o"));
    EXPECT_EQ(file.foundKey, "First");
    ASSERT_TRUE(file.FindNext("o"));
    EXPECT_EQ(file.foundKey, "Deep");
    EXPECT_FALSE(file.Find("absent"));
    EXPECT_EQ(file.foundKey, "");
}

// The same text in other letters is the same search: FindNext goes on from the last match.
TEST_F(PlistSearch, FindNextGoesOnWhenOnlyTheLetterCaseDiffers)
{
    ASSERT_TRUE(file.Find("calendar"));
    EXPECT_EQ(file.foundKey, "First");
    for (const char* text : {"CALENDAR", "Calendar"}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(file.FindNext(text));
        EXPECT_NE(file.foundKey, "First");
    }
    EXPECT_EQ(file.foundKey, "Last");
    EXPECT_FALSE(file.FindNext("cAlEnDaR"));
}

TEST_F(PlistSearch, AbsolutePaths)
{
    EXPECT_EQ(file.root->AbsolutePath(), ":root");
    EXPECT_EQ(root.child("Inner")->AbsolutePath(), ":root:Inner");
    root.AddArray("L");
    root.child("L")->AppendDict();
    // An array element adds no name, which leaves the path ending in a colon.
    EXPECT_EQ(root.child("L")->child("0")->AbsolutePath(), ":root:L:");
    plistDictPtr deep = root.child("A")->child("Root")->child("B");
    // The path begins anew at the node named Root, so A above it does not appear.
    EXPECT_EQ(deep->AbsolutePath(), ":root:B");
}

} // namespace
