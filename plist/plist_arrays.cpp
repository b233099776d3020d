// Array children, appends and removal of entries.
#include "plist/plist_dict.h"
#include "plist/value_text.h"

// Adds an empty array node under a new key. An existing key is refused whatever it holds, so a
// caller that wants to replace it must call Remove first.
bool plistDict::AddArray(const QString& arrayName)
{
    SetError(false, QString());
    if (Exists(arrayName)) {
        SetError(true, QStringLiteral("Array exists: ") + arrayName + QStringLiteral(" already exists"));
        return false;
    }
    Entry& entry = entryFor(arrayName);
    entry.type = QStringLiteral("array");
    entry.kind = Kind::Array;
    entry.hasValue = false;
    entry.marked = true;
    entry.searched = false;
    makeChild(arrayName, arrayName, true);
    return true;
}

bool plistDict::CheckArray()
{
    // Clears an earlier error first, so after a successful check the file's error state is clean
    // for the append that follows.
    SetError(false, QString());
    if (isArray)
        return true;
    SetError(true, name + QStringLiteral(" is not an array"));
    return false;
}

// Adds an element under the next number: an array of three gets key "3", and indexOf keeps that
// position.
void plistDict::append(const QString& type, const QString& value)
{
    indexOf = count();
    const QString key = QString::number(indexOf);
    const Kind kind = kindOf(type);
    // With gaps in the numbering the key may be taken: "0" and "2" make a count of 2, so "2" is
    // overwritten. Its old child node has to go, because child() returns the first match and would
    // keep finding it.
    const int at = find(key);
    if (at >= 0 && (m_entries[at].kind == Kind::Dict || m_entries[at].kind == Kind::Array)) {
        const int k = childPosition(key, true);
        if (k >= 1) {
            children.erase(children.begin() + k);
            childrenNames.erase(childrenNames.begin() + k);
        }
    }
    Entry& entry = entryFor(key);
    entry.type = type;
    entry.kind = kind;
    entry.hasValue = kind != Kind::Dict && kind != Kind::Array;
    entry.value = entry.hasValue ? value : QString();
    // A dict element gets a nameless node, an array element one named after its key. Remove by
    // position relies on this when it renames.
    if (kind == Kind::Dict)
        makeChild(key, QString(), false);
    else if (kind == Kind::Array)
        makeChild(key, key, true);
}

// The typed appends below work the same way: CheckArray clears or records the error, and append
// takes the type name and the value as text. On a node that is not an array nothing is added.
void plistDict::AppendInteger(int value)
{
    if (CheckArray())
        append(QStringLiteral("integer"), QString::number(value));
}

void plistDict::AppendDict()
{
    if (CheckArray())
        append(QStringLiteral("dict"), QString());
}

void plistDict::AppendArray()
{
    if (CheckArray())
        append(QStringLiteral("array"), QString());
}

void plistDict::AppendBoolean(bool value)
{
    if (CheckArray())
        append(QStringLiteral("boolean"), value ? QStringLiteral("true") : QStringLiteral("false"));
}

void plistDict::AppendDouble(double value)
{
    if (CheckArray())
        append(QStringLiteral("real"), plisttext::RealText(value));
}

void plistDict::AppendString(const QString& value)
{
    if (CheckArray())
        append(QStringLiteral("string"), value);
}

void plistDict::AppendData(const QString& value)
{
    if (CheckArray())
        append(QStringLiteral("data"), value);
}

void plistDict::AppendDate(const platform::Date& value)
{
    if (CheckArray())
        append(QStringLiteral("date"), platform::DateText(value));
}

// A missing key is passed over without an error. A scalar has no child node, so just its entry
// goes.
void plistDict::Remove(const QString& key)
{
    const int at = find(key);
    if (at >= 0)
        removeAt(at);
    const int k = childPosition(key, true);
    if (k >= 1) {
        children.erase(children.begin() + k);
        childrenNames.erase(childrenNames.begin() + k);
    }
}

void plistDict::Remove(int position)
{
    if (!CheckArray())
        return;
    // Taken before the removal, so that the last key, n - 1, still counts as one to move.
    const int n = count();
    if (position < 0 || position > n - 1) {
        SetError(true, QStringLiteral("Subscript out of range"));
        return;
    }
    const QString removedKey = QString::number(position);
    const int k = childPosition(removedKey, true);
    if (k >= 1) {
        children.erase(children.begin() + k);
        childrenNames.erase(childrenNames.begin() + k);
    }
    const int at = find(removedKey);
    if (at >= 0)
        removeAt(at);
    // Elements after it move down by one key, containers with their children; the order stays.
    auto shifted = [position, n](const QString& key, QString* newKey) {
        bool ok = false;
        const int j = key.toInt(&ok);
        if (!ok || j <= position || j > n - 1 || QString::number(j) != key)
            return false;
        *newKey = QString::number(j - 1);
        return true;
    };
    QString newKey;
    for (Entry& entry : m_entries) {
        if (shifted(entry.key, &newKey))
            entry.key = newKey;
    }
    for (size_t c = 1; c < childrenNames.size(); ++c) {
        if (shifted(childrenNames[c], &newKey)) {
            childrenNames[c] = newKey;
            // Nameless dict elements stay nameless.
            if (!children[c]->name.isEmpty())
                children[c]->name = newKey;
        }
    }
    // The slots were placed by the hashes of the old keys; find builds the index anew when it
    // needs it.
    m_indexed = false;
    m_slots.clear();
}
