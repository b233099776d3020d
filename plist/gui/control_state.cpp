/*
 * Copies colours, window titles and frames, list contents and simple control values into
 * property-list entries and back. List boxes and combo boxes are first wrapped in a ListAccess, so
 * that setList and getList serve both. A list becomes a dict with a "default" text and an
 * "elements" array, a window a dict with its title and a nested "WindowPos" dict. The getters for
 * colours, windows and list controls store the present state when the key is missing, then read it
 * back by the same path as older data. Where a scalar occupies the key of a nested node, childNode
 * gives null, so that the caller stops instead of writing to a detached node.
 */
#include "plist/gui/control_state.h"

#include "platform/gui/control_lookup.h"
#include "platform/gui/list_box.h"
#include "plist/plist_dict.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <functional>

namespace plistui {

namespace {

const QString kString = QStringLiteral("string");

void setError(plistDict& node, const QString& message)
{
    node.SetError(true, message);
}

// Whether `key` is an entry without a child node (a string, a number...). Told from the entry itself, never from
// the file's error flag, which an earlier call may have left set for its own caller.
bool holdsScalar(const plistDict& node, const QString& key)
{
    // A missing key is no scalar: childNode then lets child() add an empty dict under it.
    if (!node.Exists(key))
        return false;
    const QString type = node.GetType(key);
    return type.compare(QLatin1String("dict"), Qt::CaseInsensitive) != 0 &&
           type.compare(QLatin1String("array"), Qt::CaseInsensitive) != 0;
}

// The child node of `key`, or null when the key holds a scalar (`child` then leaves the error "Child exists").
plistDictPtr childNode(plistDict& node, const QString& key)
{
    // For a scalar, child() returns a detached node; values written there would not reach the
    // tree, hence the null.
    const bool refused = holdsScalar(node, key);
    plistDictPtr c = node.child(key);
    return refused ? nullptr : c;
}

void storeFrame(plistDict& windowNode, const QWidget& window)
{
    // geometry() leaves out the window frame and setGeometry in GetWindow expects the same, so
    // storing and restoring does not shift the window by its title bar.
    const QRect g = window.geometry();
    windowNode.SetInteger(QStringLiteral("left"), g.x());
    windowNode.SetInteger(QStringLiteral("top"), g.y());
    windowNode.SetInteger(QStringLiteral("width"), g.width());
    windowNode.SetInteger(QStringLiteral("height"), g.height());
}

// What the list operations read and set of a list box or a popup menu.
struct ListAccess
{
    // The functions hold a plain pointer to the widget, so a ListAccess must not outlive it.
    QString key;
    std::function<QString()> text;
    std::function<int()> count;
    std::function<QString(int)> row;
    std::function<void(const QString&)> add;
    std::function<int()> selected; // the selected row, -1 for none
    std::function<void(int)> select;
    std::function<void()> clear;
};

ListAccess access(const gui::ListBox& box)
{
    // The cast lets one overload serve reading and writing. setList calls just the reading
    // functions; add, select and clear are called by getList, whose callers hold a non-const
    // control.
    auto* b = const_cast<gui::ListBox*>(&box);
    return {ControlKey(box),
            [b] { return b->Text(); },
            [b] { return b->ListCount(); },
            [b](int i) { return b->List(i); },
            [b](const QString& s) { b->AddRow(s); },
            [b] { return b->ListIndex(); },
            [b](int i) { b->setListIndex(i); },
            [b] { b->DeleteAllRows(); }};
}

ListAccess access(const QComboBox& popup)
{
    auto* p = const_cast<QComboBox*>(&popup);
    return {ControlKey(popup),
            [p] { return p->currentText(); },
            [p] { return p->count(); },
            [p](int i) { return p->itemText(i); },
            [p](const QString& s) { p->addItem(s); },
            [p] { return p->currentIndex(); },
            [p](int i) { p->setCurrentIndex(i); },
            [p] { p->clear(); }};
}

void setList(plistDict& node, const ListAccess& list)
{
    // AddChild refuses an existing key, so the old entry goes first, together with its child node.
    // Rows from an earlier store therefore do not mix with the new ones, and a scalar under the
    // key is replaced too.
    if (node.Exists(list.key))
        node.Remove(list.key);
    node.AddChild(list.key);
    node.SetSearched(list.key, false);
    plistDictPtr c = childNode(node, list.key);
    if (!c)
        return;
    c->SetString(QStringLiteral("default"), list.text());
    if (!c->AddArray(QStringLiteral("elements")))
        return;
    plistDictPtr elements = c->child(QStringLiteral("elements"));
    // AppendString keys the rows "0", "1", "2" and so on, which is how getList asks for them.
    for (int i = 0; i < list.count(); ++i)
        elements->AppendString(list.row(i));
}

void getList(plistDict& node, const ListAccess& list, bool select)
{
    // On a first call the control's own rows are stored and then read back below.
    if (!node.Exists(list.key))
        setList(node, list);
    plistDictPtr c = childNode(node, list.key);
    if (!c)
        return;
    const QString selected = c->GetString(QStringLiteral("default"));
    // When "elements" is missing, childNode adds an empty dict for it; the count is then 0 and the
    // control ends up without rows.
    plistDictPtr elements = childNode(*c, QStringLiteral("elements"));
    if (!elements)
        return;
    // The control gets exactly the stored rows: rows it held before are replaced, so that a first call (which
    // stores the control's own rows) leaves it as it was. The selected row stays the one it was (by position),
    // unless `select` is on and a stored row equals the stored text: then the last such row is selected.
    const int before = list.selected();
    // Clearing loses the selection, so its position has to be read before this line.
    list.clear();
    int chosen = -1;
    const int n = elements->count();
    for (int i = 0; i < n; ++i) {
        const QString s = elements->GetString(QString::number(i));
        list.add(s);
        if (select && s.compare(selected, Qt::CaseInsensitive) == 0)
            chosen = i;
    }
    // With row 2 selected before and two stored rows, 2 < 2 fails and nothing is selected; with
    // three rows, row 2 is selected again. A position of -1 stays -1.
    if (chosen < 0)
        chosen = before < list.count() ? before : -1;
    list.select(chosen);
}

// Brings a range within the list: for three texts, 5 to 9 becomes 0 to 2, and 1 to 9 becomes 1 to
// 2. An empty list gives a last of -1 at most, so the callers' loops do not run. A negative first
// is left as it is; the callers raise it to 0.
void adjustRange(const QStringList& list, int& first, int& last)
{
    const int lastPosition = int(list.size()) - 1;
    if (first > lastPosition)
        first = 0;
    if (last > lastPosition)
        last = lastPosition;
}

} // namespace

QString ColorText(const QColor& color)
{
    // Each component is padded to two digits, so (255, 128, 9) gives "FF8009". The alpha value is
    // not kept.
    return QStringLiteral("%1%2%3")
        .arg(color.red(), 2, 16, QLatin1Char('0'))
        .arg(color.green(), 2, 16, QLatin1Char('0'))
        .arg(color.blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

void SetColor(plistDict& node, const QString& key, const QColor& color)
{
    // CheckType gives 0 just for an entry of another type, which stays as it is with the mismatch
    // recorded; a missing key (2) and a string (1) are written.
    if (node.CheckType(key, kString) == 0)
        return;
    node.SetString(key, ColorText(color));
    node.SetSearched(key, false);
}

QColor GetColor(plistDict& node, const QString& key, const QColor& defaultColor)
{
    // The default goes through its stored text as well, so a colour with transparency comes back
    // opaque.
    if (!node.Exists(key))
        SetColor(node, key, defaultColor);
    const QString type = node.GetType(key);
    if (type.compare(kString, Qt::CaseInsensitive) != 0) {
        setError(node, QStringLiteral("Type Mismatch: ") + key + QStringLiteral(" is a ") + type);
        // On a type mismatch the result is black, not defaultColor.
        return QColor(0, 0, 0);
    }
    const QString v = node.GetValue(key);
    // A text that is not six hexadecimal digits reads its unreadable fields as 0.
    auto field = [](const QString& text) {
        bool ok = false;
        const int n = text.toInt(&ok, 16);
        // Two characters cannot exceed FF, so the clamp matters for a signed text: "-5" reads as
        // -5 and becomes 0.
        return ok ? std::clamp(n, 0, 255) : 0;
    };
    // "FF8009" gives 255, 128, 9. The fields are cut by position, so they overlap in a short text:
    // "F80" reads "F8", "0" and "80", that is 248, 0, 128.
    return QColor(field(v.left(2)), field(v.mid(2, 2)), field(v.right(2)));
}

void AppendColor(plistDict& node, const QColor& color)
{
    node.AppendString(ColorText(color));
}

void SetWindow(plistDict& node, const QString& name, const QWidget& window)
{
    // Unlike setList, this keeps an existing dict and overwrites the title and frame in it; its
    // other entries stay.
    if (!node.Exists(name))
        node.AddChild(name);
    plistDictPtr w = childNode(node, name);
    if (!w)
        return;
    node.SetSearched(name, false);
    w->SetString(QStringLiteral("windowName"), window.windowTitle());
    if (!w->Exists(QStringLiteral("WindowPos")))
        w->AddChild(QStringLiteral("WindowPos"));
    if (plistDictPtr pos = childNode(*w, QStringLiteral("WindowPos")))
        storeFrame(*pos, window);
}

void GetWindow(plistDict& node, const QString& name, QWidget& window)
{
    if (!node.Exists(name))
        SetWindow(node, name, window);
    plistDictPtr w = childNode(node, name);
    if (!w)
        return;
    // The title is applied before the position is looked up, so it is restored even when
    // "WindowPos" holds a scalar.
    window.setWindowTitle(w->GetString(QStringLiteral("windowName")));
    plistDictPtr pos = childNode(*w, QStringLiteral("WindowPos"));
    if (!pos)
        return;
    const int left = pos->GetInteger(QStringLiteral("left"));
    const int top = pos->GetInteger(QStringLiteral("top"));
    const int width = pos->GetInteger(QStringLiteral("width"));
    const int height = pos->GetInteger(QStringLiteral("height"));
    window.setGeometry(left, top, width, height);
}

void AppendWindow(plistDict& node, const QWidget& window)
{
    if (!node.CheckArray())
        return;
    node.AppendDict();
    // append uses the old count as the key: with two elements the new one is "2", the count
    // becomes 3, and 3 - 1 finds it.
    plistDictPtr w = node.child(QString::number(node.count() - 1));
    w->SetString(QStringLiteral("windowName"), window.windowTitle());
    w->AddChild(QStringLiteral("WindowPos"));
    storeFrame(*w->child(QStringLiteral("WindowPos")), window);
}

QString ControlKey(const QWidget& control)
{
    // The index lets list controls that share an object name have entries of their own; the edit
    // field, label, check box and radio calls below use the name alone.
    return control.objectName() + u'.' + QString::number(gui::controlIndex(&control));
}

void SetListbox(plistDict& node, const gui::ListBox& box)
{
    setList(node, access(box));
}

void GetListbox(plistDict& node, gui::ListBox& box, bool select)
{
    getList(node, access(box), select);
}

void AppendListbox(plistDict& node, const gui::ListBox& box)
{
    if (node.CheckArray())
        setList(node, access(box));
}

void SetPopup(plistDict& node, const QComboBox& popup)
{
    setList(node, access(popup));
}

void GetPopup(plistDict& node, QComboBox& popup, bool select)
{
    getList(node, access(popup), select);
}

void AppendPopup(plistDict& node, const QComboBox& popup)
{
    if (node.CheckArray())
        setList(node, access(popup));
}

void SetList(plistDict& node, const QString& name, const QStringList& list, int first, int last)
{
    // AddArray refuses an existing key, so an earlier list is removed first.
    if (node.Exists(name))
        node.Remove(name);
    adjustRange(list, first, last);
    if (!node.AddArray(name))
        return;
    node.SetSearched(name, false);
    plistDictPtr array = node.child(name);
    for (int i = std::max(first, 0); i <= last; ++i)
        array->AppendString(list[i]);
}

QStringList GetList(plistDict& node, const QString& name, int base)
{
    QStringList result;
    // With a base other than 0 the stored texts start at index 1: "a", "b" come back as "", "a",
    // "b".
    if (base != 0)
        result << QString();
    // child() does not return null. A missing name gets an empty dict added to the node, and a
    // scalar gives a detached node with the error set; both read as no texts.
    plistDictPtr array = node.child(name);
    const int n = array->count();
    for (int i = 0; i < n; ++i)
        result << array->GetString(QString::number(i));
    return result;
}

void AppendList(plistDict& node, const QStringList& list, int first, int last)
{
    if (!node.CheckArray())
        return;
    adjustRange(list, first, last);
    node.AppendArray();
    plistDictPtr array = node.child(QString::number(node.count() - 1));
    for (int i = std::max(first, 0); i <= last; ++i)
        array->AppendString(list[i]);
}

void SetEditField(plistDict& node, const QLineEdit& field)
{
    node.SetString(field.objectName(), field.text());
}

void GetEditField(plistDict& node, QLineEdit& field)
{
    field.setText(node.GetString(field.objectName(), field.text()));
}

void SetStaticText(plistDict& node, const QLabel& label)
{
    node.SetString(label.objectName(), label.text());
}

void GetStaticText(plistDict& node, QLabel& label)
{
    label.setText(node.GetString(label.objectName(), label.text()));
}

void SetCheckbox(plistDict& node, const QCheckBox& box)
{
    node.SetBoolean(box.objectName(), box.isChecked());
}

void GetCheckbox(plistDict& node, QCheckBox& box)
{
    box.setChecked(node.GetBoolean(box.objectName(), box.isChecked()));
}

void SetRadio(plistDict& node, const QRadioButton& button)
{
    node.SetBoolean(button.objectName(), button.isChecked());
}

void GetRadio(plistDict& node, QRadioButton& button)
{
    // Qt ignores setChecked(false) on the checked button of an exclusive group. Such a button is
    // unchecked when the one stored as true is restored.
    button.setChecked(node.GetBoolean(button.objectName(), button.isChecked()));
}

} // namespace plistui
