// Array children, appends, and removal by key and by position.
#include "plist/plist_file.h"
#include "support/qt_printers.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Exercises arrays, which are dict nodes whose keys are the element positions written as text. The
// tests fill a tree in memory, never save it, and compare it through keysAndValues, which flattens
// one node into key=value strings in stored order. Refused calls are recognised by the error text
// on the file object, which the nodes share, and by the node being unchanged.
class PlistArrays : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    plist file{platform::FolderItem(dir.path() + "/a.plist")};
    // The three members depend on each other in this order: the folder gives the path, the file
    // owns the tree, and this reference points into it.
    plistDict& root = *file.root;

    // Walks the node by position and gives one string per entry. A container shows its type
    // instead of a value, so an array holding a dict reads as 6=dict, and nothing below it is
    // listed.
    QStringList keysAndValues(plistDict& node)
    {
        QStringList out;
        for (int i = 0; i < node.count(); ++i) {
            const QString key = node.KeyAt(i);
            const QString type = node.GetType(key);
            out << key + "=" + (type == "dict" || type == "array" ? type : node.GetValue(key));
        }
        return out;
    }
};

TEST_F(PlistArrays, AddArrayAndAppendEveryKind)
{
    ASSERT_TRUE(root.AddArray("List"));
    // The file does not exist, so the load left an error behind. A successful AddArray clears it.
    EXPECT_FALSE(file.error);
    plistDictPtr list = root.child("List");
    EXPECT_TRUE(list->isArray);
    list->AppendString("s");
    list->AppendInteger(-4);
    list->AppendDouble(1712345678);
    list->AppendBoolean(false);
    list->AppendData("QUJD");
    list->AppendDate(*platform::Date::FromLocalFields(2008, 5, 7, 9, 5, 3));
    list->AppendDict();
    list->AppendArray();
    // Eight appends give the keys 0 to 7, and this holds the last position used, not the number of
    // elements.
    EXPECT_EQ(list->indexOf, 7);
    EXPECT_EQ(keysAndValues(*list), (QStringList{"0=s", "1=-4", "2=1712345678", "3=false", "4=QUJD",
                                                 "5=2008-05-07T09:05:03Z", "6=dict", "7=array"}));
    EXPECT_EQ(list->GetType("5"), "date");
    EXPECT_EQ(list->GetType("2"), "real");
    EXPECT_EQ(list->child("6")->name, ""); // an appended dict keeps an empty name
    EXPECT_EQ(list->child("7")->name, "7");
    list->child("7")->AppendString("inner");
    EXPECT_EQ(list->child("7")->GetString("0"), "inner");
}

// A refused call leaves the tree as it was and puts its reason on the file object.
TEST_F(PlistArrays, RefusalsAndTheirTexts)
{
    root.SetString("Taken", "x");
    EXPECT_FALSE(root.AddArray("Taken"));
    EXPECT_EQ(file.errorMessage, "Array exists: Taken already exists");
    EXPECT_EQ(root.GetString("Taken"), "x");

    // Created by this access as a plain dict, so both the append and the removal by position below
    // are refused.
    plistDictPtr section = root.child("Section");
    section->AppendString("no");
    EXPECT_EQ(file.errorMessage, "Section is not an array");
    EXPECT_EQ(section->count(), 0);
    section->Remove(0);
    EXPECT_EQ(file.errorMessage, "Section is not an array");

    root.AddArray("L");
    plistDictPtr list = root.child("L");
    for (const char* v : {"a", "b", "c"})
        list->AppendString(v);
    // With three elements the valid positions are 0 to 2, so 3 is the first one past the end.
    for (int bad : {3, -1}) {
        SCOPED_TRACE(bad);
        list->Remove(bad);
        EXPECT_EQ(file.errorMessage, "Subscript out of range");
        EXPECT_EQ(list->count(), 3);
    }
}

// Elements after the removed one get new keys, so the keys stay without gaps: removing position 1
// from a, b, c leaves c under key 1.
TEST_F(PlistArrays, RemovalByPositionMovesLaterElementsDown)
{
    root.AddArray("L");
    plistDictPtr list = root.child("L");
    for (const char* v : {"a", "b", "c"})
        list->AppendString(v);
    list->Remove(1);
    EXPECT_FALSE(file.error);
    EXPECT_EQ(keysAndValues(*list), (QStringList{"0=a", "1=c"}));

    root.AddArray("Dicts");
    plistDictPtr dicts = root.child("Dicts");
    for (int i = 0; i < 3; ++i) {
        dicts->AppendDict();
        dicts->child(QString::number(i))->SetInteger("n", i);
    }
    // Dict elements move together with their contents. The dicts numbered 1 and 2 end up under
    // keys 0 and 1, and position 2 no longer exists.
    dicts->Remove(0);
    EXPECT_EQ(dicts->count(), 2);
    EXPECT_EQ(dicts->child("0")->GetInteger("n"), 1);
    EXPECT_EQ(dicts->child("1")->GetInteger("n"), 2);
    EXPECT_EQ(dicts->index(2), nullptr);
    dicts->AppendString("tail");
    EXPECT_EQ(dicts->KeyAt(2), "2");
}

// Keys are ordered by number, as text order would put 10 before 2. An append uses the element
// count as its key, here 4, and so lands before the existing 10.
TEST_F(PlistArrays, ElementsStayInNumericOrderAfterOutOfOrderKeys)
{
    root.AddArray("L");
    plistDictPtr list = root.child("L");
    list->SetString("2", "c");
    list->SetString("10", "k");
    list->SetString("0", "a");
    list->SetString("1", "b");
    EXPECT_EQ(keysAndValues(*list), (QStringList{"0=a", "1=b", "2=c", "10=k"}));
    list->AppendString("e"); // takes the key "4"
    EXPECT_EQ(keysAndValues(*list), (QStringList{"0=a", "1=b", "2=c", "4=e", "10=k"}));
}

TEST_F(PlistArrays, RemovalByKey)
{
    root.child("A")->SetString("x", "1");
    root.child("B")->SetString("x", "2");
    root.child("C")->SetString("x", "3");
    root.SetString("S", "v");
    root.Remove("B");
    EXPECT_EQ(keysAndValues(root), (QStringList{"A=dict", "C=dict", "S=v"}));
    // The list of child names has an empty first slot. Removing B must close the gap here and in
    // the list of children alike, or C would lead to the wrong dict.
    EXPECT_EQ(root.childrenNames, (std::vector<QString>{"", "A", "C"}));
    EXPECT_EQ(root.child("C")->GetString("x"), "3");
    root.Remove("S");
    // Removing a key that is absent does nothing. S was not a container, so the list of children
    // still has its three slots.
    root.Remove("Nothing");
    EXPECT_EQ(root.count(), 2);
    EXPECT_EQ(root.children.size(), 3u);
}

} // namespace
