// Colours, windows, list boxes, popup menus, lists of texts and simple controls kept in a property-list node
// and brought back, through a real file.
#include "plist/gui/control_state.h"
#include "plist/plist_dict.h"
#include "plist/plist_file.h"

#include "platform/gui/control_lookup.h"
#include "platform/gui/list_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

#include "support/qt_printers.h"

namespace {

// Gives each test a fresh property-list file in its own temporary directory. Tests work on the
// tree in memory through root(), and look at file->error and file->errorMessage for what the store
// refused.
class ControlState : public ::testing::Test
{
protected:
    // Saves the tree and opens a second plist on the same path, so what the caller reads has been
    // through the disk and not just through memory. The caller owns the result and must keep it
    // alive while using references into its root.
    std::unique_ptr<plist> reload()
    {
        file->Save();
        EXPECT_FALSE(file->error) << file->errorMessage.toStdString();
        return std::make_unique<plist>(platform::FolderItem(path));
    }
    plistDict& root() { return *file->root; }

    // The order of these three members matters: path is built from dir and file from path.
    // Destruction runs the other way, so the directory is removed only after the plist is gone.
    QTemporaryDir dir;
    QString path = dir.path() + "/state.plist";
    std::unique_ptr<plist> file = std::make_unique<plist>(platform::FolderItem(path));
};

// Gives a control the identity its entry is stored under: name "L" with index 2 becomes the key
// "L.2", while a control without an index uses its bare name, such as "Check". Returns the same
// pointer so that a setter can be chained.
template <class T> T* named(T* w, const QString& name, int index = gui::kNoIndex)
{
    w->setObjectName(name);
    if (index != gui::kNoIndex)
        gui::setControlIndex(w, index);
    return w;
}

TEST_F(ControlState, EveryKindComesBackThroughTheFile)
{
    QWidget window;
    window.setWindowTitle("Main");
    window.setGeometry(40, 50, 300, 200);
    gui::ListBox box;
    named(&box, "L", 2);
    box.AddRow("a");
    box.AddRow("b");
    box.setListIndex(1);
    QComboBox popup;
    named(&popup, "P", 0);
    popup.addItems({"x", "y", "z"});
    popup.setCurrentIndex(2);
    QLineEdit field;
    named(&field, "Field")->setText("typed text");
    QLabel label;
    named(&label, "Label")->setText("a caption");
    QCheckBox check;
    named(&check, "Check")->setChecked(true);
    QRadioButton radio;
    named(&radio, "Radio")->setChecked(true);

    plistui::SetColor(root(), "colour", QColor(18, 52, 86));
    plistui::SetWindow(root(), "win", window);
    plistui::SetListbox(root(), box);
    plistui::SetPopup(root(), popup);
    // Both ends of the range are included, so 0 to 2 stores all three texts.
    plistui::SetList(root(), "names", {"one", "two", "three"}, 0, 2);
    plistui::SetEditField(root(), field);
    plistui::SetStaticText(root(), label);
    plistui::SetCheckbox(root(), check);
    plistui::SetRadio(root(), radio);

    auto back = reload();
    // This reference points into the tree owned by back, which therefore has to stay in scope to
    // the end of the test.
    plistDict& r = *back->root;
    EXPECT_EQ(plistui::GetColor(r, "colour"), QColor(18, 52, 86));

    QWidget window2;
    plistui::GetWindow(r, "win", window2);
    EXPECT_EQ(window2.windowTitle(), "Main");
    EXPECT_EQ(window2.geometry(), QRect(40, 50, 300, 200));

    gui::ListBox box2;
    // A control that reads must carry the same name and index as the one that wrote, since the key
    // is formed from them.
    named(&box2, "L", 2);
    plistui::GetListbox(r, box2, true);
    ASSERT_EQ(box2.ListCount(), 2);
    EXPECT_EQ(box2.List(0), "a");
    EXPECT_EQ(box2.ListIndex(), 1);

    QComboBox popup2;
    named(&popup2, "P", 0);
    plistui::GetPopup(r, popup2, true);
    EXPECT_EQ(popup2.count(), 3);
    // The popup was stored with row 2 selected. Asking for selection finds its text "z" again
    // among the restored rows.
    EXPECT_EQ(popup2.currentText(), "z");

    EXPECT_EQ(plistui::GetList(r, "names", 0), (QStringList{"one", "two", "three"}));

    QLineEdit field2;
    named(&field2, "Field");
    plistui::GetEditField(r, field2);
    EXPECT_EQ(field2.text(), "typed text");
    QLabel label2;
    named(&label2, "Label");
    plistui::GetStaticText(r, label2);
    EXPECT_EQ(label2.text(), "a caption");
    QCheckBox check2;
    named(&check2, "Check");
    plistui::GetCheckbox(r, check2);
    EXPECT_TRUE(check2.isChecked());
    QRadioButton radio2;
    named(&radio2, "Radio");
    plistui::GetRadio(r, radio2);
    EXPECT_TRUE(radio2.isChecked());
    EXPECT_FALSE(back->error) << back->errorMessage.toStdString();
}

TEST_F(ControlState, ColourTexts)
{
    struct Case
    {
        QColor colour;
        QString text;
    };
    // A colour is kept as six upper-case hex digits, red first: 18, 52, 86 are 12, 34, 56 in hex
    // and give "123456". Small parts keep their leading zero, so 0, 8, 0 gives "000800".
    const Case cases[] = {
        {QColor(18, 52, 86), "123456"},    {QColor(0, 8, 0), "000800"},       {QColor(0, 0, 0), "000000"},
        {QColor(255, 255, 255), "FFFFFF"}, {QColor(171, 205, 239), "ABCDEF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        plistui::SetColor(root(), "k", c.colour);
        EXPECT_EQ(root().GetType("k"), "string");
        EXPECT_EQ(root().GetString("k"), c.text);
        EXPECT_EQ(plistui::GetColor(root(), "k"), c.colour);
    }
}

TEST_F(ControlState, ColourDefaultsAndMismatches)
{
    // Reading a missing key also writes the default under it, which is why the next line finds
    // "010203" in the tree. Without a default the colour is black.
    EXPECT_EQ(plistui::GetColor(root(), "d", QColor(1, 2, 3)), QColor(1, 2, 3));
    EXPECT_EQ(root().GetString("d"), "010203");
    EXPECT_EQ(plistui::GetColor(root(), "black"), QColor(0, 0, 0));
    EXPECT_EQ(root().GetString("black"), "000000");

    root().SetInteger("n", 7);
    // A key of another type gives black, not the default passed in, and sets the error. The
    // default serves only a key that is missing.
    EXPECT_EQ(plistui::GetColor(root(), "n", QColor(9, 9, 9)), QColor(0, 0, 0));
    EXPECT_TRUE(file->error);
    EXPECT_EQ(file->errorMessage, "Type Mismatch: n is a integer");
    // Storing a colour does not replace an entry of another type: the integer 7 survives.
    plistui::SetColor(root(), "n", QColor(1, 1, 1));
    EXPECT_EQ(root().GetType("n"), "integer");
    EXPECT_EQ(root().GetInteger("n"), 7);
}

TEST_F(ControlState, WindowsAreUpdatedInPlaceAndReadWithDefaults)
{
    QWidget w;
    w.setWindowTitle("W");
    w.setGeometry(10, 20, 100, 80);
    plistui::SetWindow(root(), "win", w);
    w.move(30, 40);
    plistui::SetWindow(root(), "win", w);
    plistDict& pos = *root().child("win")->child("WindowPos");
    EXPECT_EQ(pos.GetInteger("left"), 30);
    EXPECT_EQ(pos.GetInteger("top"), 40);
    // The second store changed the existing entry instead of adding to it: it still holds just
    // windowName and the WindowPos child.
    EXPECT_EQ(root().child("win")->count(), 2);

    // Nothing stored: the window's own state is stored and the window stays where it is.
    QWidget other;
    other.setWindowTitle("Other");
    other.setGeometry(5, 6, 70, 60);
    plistui::GetWindow(root(), "new", other);
    EXPECT_EQ(other.geometry(), QRect(5, 6, 70, 60));
    EXPECT_EQ(root().child("new")->GetString("windowName"), "Other");

    // A stored entry without "height" gets one of 0.
    root().child("new")->child("WindowPos")->Remove("height");
    // The read fills in the missing key with 0, and the window then ends up at its minimum height,
    // because Qt does not size a widget below that.
    plistui::GetWindow(root(), "new", other);
    EXPECT_EQ(root().child("new")->child("WindowPos")->GetInteger("height"), 0);
    EXPECT_EQ(other.geometry().height(), other.minimumHeight());

    // A name held by a scalar: nothing fails, the error stays.
    root().SetString("scalar", "s");
    plistui::SetWindow(root(), "scalar", w);
    EXPECT_TRUE(file->error);
    EXPECT_TRUE(file->errorMessage.startsWith("Child exists"));
}

TEST_F(ControlState, ListBoxEntriesAndSelection)
{
    gui::ListBox box;
    named(&box, "L", 2);
    box.AddRow("a");
    box.AddRow("b");
    box.setListIndex(1);
    plistui::SetListbox(root(), box);
    plistDict& entry = *root().child("L.2");
    // The selection is stored as the text of the selected row, not as its index. The rows
    // themselves sit under "elements", keyed by their position written as text.
    EXPECT_EQ(entry.GetString("default"), "b");
    EXPECT_EQ(entry.child("elements")->GetString("0"), "a");
    EXPECT_EQ(entry.child("elements")->GetString("1"), "b");

    struct Case
    {
        bool select;
        int selected;
    };
    // With selection asked for, the stored text "b" is found at row 1. Without it, a box that had
    // no selection stays at -1.
    for (const Case c : {Case{true, 1}, Case{false, -1}}) {
        SCOPED_TRACE(c.select);
        gui::ListBox empty;
        named(&empty, "L", 2);
        plistui::GetListbox(root(), empty, c.select);
        EXPECT_EQ(empty.ListCount(), 2);
        EXPECT_EQ(empty.ListIndex(), c.selected);
    }

    box.RemoveRow(0);
    plistui::SetListbox(root(), box);
    // Storing again replaces the old rows. If they were only overwritten by position, the former
    // entry "1" would remain and the count would be 2.
    EXPECT_EQ(root().child("L.2")->child("elements")->count(), 1);

    // A first read of a control with nothing stored leaves it as it was.
    QComboBox popup;
    named(&popup, "P", 0);
    popup.addItems({"x", "y"});
    plistui::GetPopup(root(), popup, true);
    EXPECT_EQ(popup.count(), 2);
    // The read also stored the popup's own two rows under its key, the same way a missing colour
    // stores its default.
    EXPECT_EQ(root().child("P.0")->child("elements")->count(), 2);
}

// Restoring a list box or a popup menu selects the stored text only when asked to and when a row holds it;
// otherwise the row selected before stays selected (a popup menu must not fall back to its first row).
TEST_F(ControlState, RestoredListsKeepTheirSelectionUnlessAskedToSelect)
{
    {
        gui::ListBox stored;
        named(&stored, "L", 0);
        // Rows 1 and 2 differ only in case. The expected row 2 rules out a search that ignores
        // case and stops at its first hit.
        for (const char* row : {"a", "B", "b", "c"})
            stored.AddRow(row);
        stored.setListIndex(2); // "b"
        plistui::SetListbox(root(), stored);
    }
    struct Case
    {
        const char* how;
        const char* defaultText; // the stored selected text
        bool select;
        int before; // the control's selected row before the call (of four rows), -1 for none
        int after;
    };
    const Case cases[] = {
        {"select off", "b", false, 3, 3},
        {"select off, nothing selected", "b", false, -1, -1},
        {"select on, the last equal row", "b", true, 0, 2},
        {"select on, no row equals the text", "q", true, 3, 3},
        {"select on, none before and no row equals", "q", true, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Only the selected text changes from case to case; the four rows stored above are reused.
        root().child("L.0")->SetString("default", c.defaultText);
        // These rows share no text with the stored ones but are equal in number, so a "before" row
        // is valid both before and after the restore. A count of 4 afterwards shows that the rows
        // were replaced, not added to.
        QStringList rows{"w", "x", "y", "z"};

        gui::ListBox box;
        named(&box, "L", 0);
        for (const QString& r : rows)
            box.AddRow(r);
        box.setListIndex(c.before);
        plistui::GetListbox(root(), box, c.select);
        EXPECT_EQ(box.ListCount(), 4);
        EXPECT_EQ(box.ListIndex(), c.after) << "list box";

        QComboBox popup;
        // The popup takes the list box's name and index on purpose: both kinds of control read the
        // same entry layout, so one stored entry serves both.
        named(&popup, "L", 0);
        popup.addItems(rows);
        popup.setCurrentIndex(c.before);
        plistui::GetPopup(root(), popup, c.select);
        EXPECT_EQ(popup.count(), 4);
        EXPECT_EQ(popup.currentIndex(), c.after) << "popup menu";
    }
}

TEST_F(ControlState, ListsOfTexts)
{
    const QStringList three{"a", "b", "c"};
    struct Case
    {
        int first;
        int last;
        QStringList stored;
    };
    // A range starting past the end, 5 to 10 of three texts, stores the whole list. Equal ends
    // store one text, and a last position before the first, 2 to 1, stores none.
    const Case cases[] = {
        {5, 10, three},
        {1, 1, {"b"}},
        {0, 1, {"a", "b"}},
        {2, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << ".." << c.last);
        // All cases write to the same key, so each store must also drop what the previous one
        // left: after three texts, the range 1 to 1 must leave just "b".
        plistui::SetList(root(), "k", three, c.first, c.last);
        EXPECT_EQ(plistui::GetList(root(), "k", 0), c.stored);
    }
    plistui::SetList(root(), "empty", {}, 0, 0);
    // An empty list still creates its array, so it can be told apart from a key that was never
    // stored.
    EXPECT_EQ(root().GetType("empty"), "array");
    EXPECT_EQ(plistui::GetList(root(), "empty", 0), QStringList());

    plistui::SetList(root(), "two", {"x", "y"}, 0, 1);
    // The last argument is the position given to the first text. Starting at 1 puts an empty text
    // at position 0, so two stored texts come back as three.
    EXPECT_EQ(plistui::GetList(root(), "two", 1), (QStringList{"", "x", "y"}));
    EXPECT_EQ(plistui::GetList(root(), "missing", 0), QStringList());
    // Reading a missing list leaves an entry behind, and that entry is a dict, not an array.
    EXPECT_EQ(root().GetType("missing"), "dict");
}

TEST_F(ControlState, AppendsNeedAnArrayNode)
{
    QWidget w;
    w.setWindowTitle("W");
    root().AddArray("arr");
    // Array entries are reached by their position written as a key. The two strings take "0" and
    // "1", so the window lands at "2", the list at "3" and the colour at "4".
    plistDict& arr = *root().child("arr");
    arr.AppendString("first");
    arr.AppendString("second");
    plistui::AppendWindow(arr, w);
    EXPECT_EQ(arr.GetType("2"), "dict");
    EXPECT_EQ(arr.child("2")->GetString("windowName"), "W");
    EXPECT_TRUE(arr.child("2")->Exists("WindowPos"));
    plistui::AppendList(arr, {"p", "q"}, 0, 1);
    EXPECT_EQ(arr.GetType("3"), "array");
    EXPECT_EQ(plistui::GetList(arr, "3", 0), (QStringList{"p", "q"}));
    plistui::AppendColor(arr, QColor(1, 2, 3));
    EXPECT_EQ(arr.GetString("4"), "010203");

    // The root is a dict, so all four appends must be refused. The count is compared after the
    // loop to show that none of them left a partly built entry behind.
    const int before = root().count();
    gui::ListBox box;
    named(&box, "L", 0);
    const std::function<void()> appends[] = {
        [&] { plistui::AppendColor(root(), QColor(1, 2, 3)); },
        [&] { plistui::AppendWindow(root(), w); },
        [&] { plistui::AppendList(root(), {"a"}, 0, 0); },
        [&] { plistui::AppendListbox(root(), box); },
    };
    for (const auto& append : appends) {
        append();
        EXPECT_TRUE(file->error);
        EXPECT_EQ(file->errorMessage, root().name + " is not an array");
    }
    EXPECT_EQ(root().count(), before);
}

TEST_F(ControlState, SimpleControlsWithNothingStoredOrAnotherType)
{
    QCheckBox check;
    named(&check, "Check")->setChecked(true);
    // With nothing stored, the check box keeps its state and that state is written as a boolean.
    plistui::GetCheckbox(root(), check);
    EXPECT_TRUE(check.isChecked());
    EXPECT_EQ(root().GetType("Check"), "boolean");

    // The boolean has to go first so that the same key can hold a text instead.
    root().Remove("Check");
    root().SetString("Check", "text");
    plistui::GetCheckbox(root(), check);
    // An entry of the wrong type clears the box; it does not keep the earlier checked state, as a
    // missing entry does.
    EXPECT_FALSE(check.isChecked());

    QLineEdit field;
    named(&field, "Field")->setText("current");
    plistui::GetEditField(root(), field);
    EXPECT_EQ(field.text(), "current");
    EXPECT_EQ(root().GetString("Field"), "current");

    root().AddChild("Dict");
    // Renaming the field points it at the dict node just added. Its text is then emptied, and the
    // error speaks of a missing key although a child of that name is there.
    named(&field, "Dict");
    plistui::GetEditField(root(), field);
    EXPECT_EQ(field.text(), QString());
    EXPECT_EQ(file->errorMessage, "Key Dict does not exist");
}

} // namespace

// The error flag belongs to whoever calls the store: a "Child exists" left by an unrelated call before must not
// be taken for a refusal of the entry these operations read or write.
TEST_F(ControlState, AnErrorLeftByAnEarlierCallStopsNothing)
{
    QWidget window;
    window.setWindowTitle("Stored");
    window.setGeometry(40, 50, 300, 200);
    plistui::SetWindow(root(), "win", window);
    gui::ListBox box;
    named(&box, "L", 2);
    box.AddRow("a");
    box.AddRow("b");
    plistui::SetListbox(root(), box);
    QComboBox popup;
    named(&popup, "P", 0);
    popup.addItems({"x", "y"});
    plistui::SetPopup(root(), popup);
    root().SetString("scalar", "s");

    QWidget readWindow;
    gui::ListBox readBox;
    named(&readBox, "L", 2);
    QComboBox readPopup;
    named(&readPopup, "P", 0);
    QWidget moved;
    moved.setWindowTitle("Moved");
    moved.setGeometry(70, 80, 300, 200);
    struct Case
    {
        const char* operation;
        std::function<void()> call;
        std::function<bool()> done;
    };
    // The outcome is judged by the controls and the tree, because the error flag is already set
    // before each call. SetWindow has to come after GetWindow: it overwrites the "win" entry whose
    // "Stored" title GetWindow expects.
    const Case cases[] = {
        {"GetWindow", [&] { plistui::GetWindow(root(), "win", readWindow); },
         [&] { return readWindow.windowTitle() == "Stored" && readWindow.geometry() == QRect(40, 50, 300, 200); }},
        {"GetListbox", [&] { plistui::GetListbox(root(), readBox, false); },
         [&] { return readBox.ListCount() == 2 && readBox.List(1) == "b"; }},
        {"GetPopup", [&] { plistui::GetPopup(root(), readPopup, false); },
         [&] { return readPopup.count() == 2 && readPopup.itemText(1) == "y"; }},
        {"SetWindow", [&] { plistui::SetWindow(root(), "win", moved); },
         [&] {
             return root().child("win")->GetString("windowName") == "Moved" &&
                    root().child("win")->child("WindowPos")->GetInteger("left") == 70;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        // Repeated in each round so that every operation starts with the same error set, whatever
        // the one before did to the flag.
        root().AddChild("scalar"); // an unrelated call that leaves its error set
        ASSERT_TRUE(file->error);
        ASSERT_TRUE(file->errorMessage.startsWith("Child exists"));
        c.call();
        EXPECT_TRUE(c.done());
    }

    // A scalar under the key itself is still refused, with the store's own error.
    root().SetString("plain", "text");
    QWidget untouched;
    untouched.setWindowTitle("Untouched");
    plistui::GetWindow(root(), "plain", untouched);
    EXPECT_EQ(untouched.windowTitle(), "Untouched");
    // The message names "plain" and not "scalar", so the refusal comes from this call and is not
    // the error left by the loop.
    EXPECT_EQ(file->errorMessage, "Child exists: plain already exists");
    EXPECT_EQ(root().GetString("plain"), "text");
}
