// The node's entry table, children, type checks, cursor and error recording.
#include "plist/plist_dict.h"

#include "plist/plist_file.h"

namespace {

constexpr size_t kIndexThreshold = 12; // below this many entries a linear scan beats hashing

bool isNumericKey(const QString& key, qint64* value)
{
    // Eighteen digits stay below the limit of qint64, about 9.2e18, so the sum cannot overflow.
    // Signs are refused, leading zeros are not: "007" is 7.
    if (key.isEmpty() || key.size() > 18)
        return false;
    qint64 v = 0;
    for (QChar c : key) {
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c.unicode() - u'0');
    }
    *value = v;
    return true;
}

} // namespace

size_t plistDict::CiHash::operator()(const QString& key) const
{
    // Letters are folded before they are mixed in, because keys that CiEqual takes as equal must
    // get the same hash; otherwise find would start from the wrong slot.
    size_t h = 1469598103934665603ull;
    for (QChar c : key) {
        const char16_t u = c.unicode();
        const char16_t folded = u < 128 ? ((u >= u'A' && u <= u'Z') ? u + 32 : u) : c.toCaseFolded().unicode();
        h = (h ^ folded) * 1099511628211ull;
    }
    return h;
}

bool plistDict::CiEqual::operator()(const QString& a, const QString& b) const
{
    return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
}

plistDict::plistDict()
{
    // Both lists begin with an empty placeholder, so children have positions from 1. The two lists
    // run in parallel and must be changed together.
    children.emplace_back();
    childrenNames.emplace_back();
}

plistDict::Kind plistDict::kindOf(const QString& type)
{
    if (type.compare(QLatin1String("dict"), Qt::CaseInsensitive) == 0)
        return Kind::Dict;
    if (type.compare(QLatin1String("array"), Qt::CaseInsensitive) == 0)
        return Kind::Array;
    if (type.compare(QLatin1String("boolean"), Qt::CaseInsensitive) == 0)
        return Kind::Boolean;
    if (type.compare(QLatin1String("data"), Qt::CaseInsensitive) == 0)
        return Kind::Data;
    if (type.compare(QLatin1String("date"), Qt::CaseInsensitive) == 0)
        return Kind::Date;
    // Strings, numbers and unknown types all end up here; the entry's type text keeps the
    // difference.
    return Kind::Scalar;
}

void plistDict::rebuildIndex() const
{
    // The size is a power of two, so a mask can replace the modulo, and at least twice the entry
    // count, so a probe meets a free slot. Twelve entries need 24 and get 32.
    size_t size = 16;
    while (size < m_entries.size() * 2)
        size *= 2;
    m_slots.assign(size, -1);
    // Going in table order puts the earlier of two equal keys first on the probe path.
    for (size_t i = 0; i < m_entries.size(); ++i)
        indexEntry(static_cast<int>(i));
    m_indexed = true;
}

// Puts the entry at `position` in the first free slot from its key's hash; an earlier equal key keeps its slot
// ahead of it, so lookups find the first.
void plistDict::indexEntry(int position) const
{
    const size_t mask = m_slots.size() - 1;
    size_t slot = CiHash()(m_entries[size_t(position)].key) & mask;
    while (m_slots[slot] >= 0)
        slot = (slot + 1) & mask;
    m_slots[slot] = position;
}

int plistDict::find(const QString& key) const
{
    if (m_entries.size() < kIndexThreshold) {
        const CiEqual equal;
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (equal(m_entries[i].key, key))
                return static_cast<int>(i);
        }
        return -1;
    }
    // The index is built at the first lookup that needs it, and again after a change has dropped
    // it.
    if (!m_indexed)
        rebuildIndex();
    const CiEqual equal;
    const size_t mask = m_slots.size() - 1;
    // The first free slot ends the search. That holds because slots are not freed one by one: a
    // removal drops the whole index.
    for (size_t slot = CiHash()(key) & mask; m_slots[slot] >= 0; slot = (slot + 1) & mask) {
        if (equal(m_entries[size_t(m_slots[slot])].key, key))
            return m_slots[slot];
    }
    return -1;
}

// Finds the entry or adds one with nothing but its key set; the caller fills in the rest. The
// reference is good until the table next changes.
plistDict::Entry& plistDict::entryFor(const QString& key)
{
    const int at = find(key);
    if (at >= 0)
        return m_entries[at];
    Entry entry;
    entry.key = key;
    // An array keeps its elements in ascending numeric order; other keys go after them.
    qint64 number = 0;
    if (isArray && !m_entries.empty() && isNumericKey(key, &number)) {
        // Adding "2" to "0", "1", "3" walks back past "3", stops at "1" and inserts at position 2.
        // Keys that are not numbers are walked past as well, so they stay behind the numbers.
        size_t position = m_entries.size();
        while (position > 0) {
            qint64 before = 0;
            if (isNumericKey(m_entries[position - 1].key, &before) && before < number)
                break;
            --position;
        }
        if (position != m_entries.size()) {
            m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(position), std::move(entry));
            // Later entries have moved by one, so the positions in the slots no longer fit.
            m_indexed = false;
            m_slots.clear();
            return m_entries[position];
        }
    }
    m_entries.push_back(std::move(entry));
    // An entry at the end moves no other, so the index can grow in place. With 32 slots the 17th
    // entry needs 34, and the index is rebuilt with 64.
    if (m_indexed) {
        if (m_entries.size() * 2 > m_slots.size())
            rebuildIndex();
        else
            indexEntry(static_cast<int>(m_entries.size() - 1));
    }
    return m_entries.back();
}

// Overwrites in place, so an existing key keeps its position. Children are not touched, so the key
// must not hold a dict or array; TypeOK tells.
void plistDict::store(const QString& key, const QString& type, const QString& value)
{
    Entry& entry = entryFor(key);
    entry.type = type;
    entry.kind = kindOf(type);
    entry.value = value;
    entry.hasValue = true;
    entry.marked = true;
    entry.searched = false;
}

void plistDict::removeAt(int position)
{
    // Drops the entry alone; a child node under the same key is left to the caller.
    m_entries.erase(m_entries.begin() + position);
    m_indexed = false;
    m_slots.clear();
}

QString plistDict::KeyAt(int i) const
{
    if (i < 0 || i >= static_cast<int>(m_entries.size()))
        return QString();
    return m_entries[i].key;
}

// Lookups ask for the first child of a name, removals for the last. Both loops leave out the
// placeholder at 0.
int plistDict::childPosition(const QString& key, bool last) const
{
    const CiEqual equal;
    const int size = static_cast<int>(childrenNames.size());
    if (last) {
        for (int k = size - 1; k >= 1; --k) {
            if (equal(childrenNames[k], key))
                return k;
        }
        return -1;
    }
    for (int k = 1; k < size; ++k) {
        if (equal(childrenNames[k], key))
            return k;
    }
    return -1;
}

// Adds the node but no entry; the caller makes that. The shared rootClass brings errors from any
// depth to the same file. The parent is a plain pointer that does not keep this node alive.
plistDictPtr plistDict::makeChild(const QString& key, const QString& childName, bool array)
{
    auto node = std::make_shared<plistDict>();
    node->name = childName;
    node->isArray = array;
    node->parent = this;
    node->rootClass = rootClass;
    childrenNames.push_back(key);
    children.push_back(node);
    return node;
}

// Asking for a missing key changes the tree: an empty dict is added under it. Use index or Exists
// to look without adding.
plistDictPtr plistDict::child(const QString& key)
{
    const int at = childPosition(key, false);
    if (at >= 1)
        return children[at];
    AddChild(key);
    const int added = childPosition(key, false);
    if (added >= 1)
        return children[added];
    // The key holds a scalar: a detached empty node, so that callers never meet null; the error stays set.
    auto detached = std::make_shared<plistDict>();
    // It gets no parent and no file, so what is stored in it does not reach the tree.
    detached->name = key;
    return detached;
}

void plistDict::AddChild(const QString& key)
{
    SetError(false, QString());
    if (Exists(key)) {
        SetError(true, QStringLiteral("Child exists: ") + key + QStringLiteral(" already exists"));
        return;
    }
    Entry& entry = entryFor(key);
    entry.type = QStringLiteral("dict");
    entry.kind = Kind::Dict;
    entry.hasValue = false;
    entry.marked = true;
    entry.searched = false;
    makeChild(key, key, false);
}

plistDictPtr plistDict::index(int i) const
{
    // Unlike child, gives null when no child has this number as its key, which includes scalar
    // elements, and adds nothing.
    const int at = childPosition(QString::number(i), false);
    return at >= 1 ? children[at] : nullptr;
}

bool plistDict::Exists(const QString& key) const
{
    return find(key) >= 0;
}

int plistDict::count() const
{
    return static_cast<int>(m_entries.size());
}

QString plistDict::GetType(const QString& key) const
{
    const int at = find(key);
    return at >= 0 ? m_entries[at].type : QString();
}

// A missing key passes, since it can still take a value. Success leaves an earlier error standing,
// whereas CheckType clears it first.
bool plistDict::TypeOK(const QString& key)
{
    const int at = find(key);
    if (at < 0)
        return true;
    const Entry& entry = m_entries[at];
    if (entry.kind == Kind::Dict || entry.kind == Kind::Array) {
        SetError(true, QStringLiteral("Illegal Type: ") + key + QStringLiteral(" is a ") + entry.type);
        return false;
    }
    return true;
}

// Returns 2 for a missing key, 1 for a match and 0 for a mismatch, so a caller can refuse just the
// 0.
int plistDict::CheckType(const QString& key, const QString& type)
{
    SetError(false, QString());
    const int at = find(key);
    if (at < 0)
        return 2;
    const Entry& entry = m_entries[at];
    if (entry.type.compare(type, Qt::CaseInsensitive) == 0)
        return 1;
    SetError(true, QStringLiteral("Type Mismatch: ") + key + QStringLiteral(" is a ") + entry.type);
    return 0;
}

void plistDict::MoveFirst()
{
    currentIndex = 0;
    eof = false;
}

void plistDict::MoveNext()
{
    ++currentIndex;
    // Stepping past the end wraps to 0 and sets eof: with three entries, 2 goes to 3, then to 0. A
    // loop must test eof, which stays set until MoveFirst.
    if (currentIndex > count() - 1) {
        currentIndex = 0;
        eof = true;
    }
}

void plistDict::MoveLast()
{
    // On an empty node this gives -1, which CurrentKey turns into eof and an empty key.
    currentIndex = count() - 1;
}

QString plistDict::CurrentKey()
{
    if (currentIndex < 0 || currentIndex > count() - 1) {
        eof = true;
        currentIndex = 0;
        return QString();
    }
    return m_entries[currentIndex].key;
}

QString plistDict::MakeTwo(int n) const
{
    return platform::MakeTwo(n);
}

void plistDict::SetError(bool flag, const QString& message)
{
    // The error is kept in the file, one for the whole tree, so the next call that sets or clears
    // it overwrites it. A node without a file drops it.
    if (!rootClass)
        return;
    rootClass->error = flag;
    rootClass->errorMessage = message;
    if (flag && rootClass->debug)
        plist::notifyDebug(message);
}

bool plistDict::HasSearchMark(const QString& key) const
{
    const int at = find(key);
    return at >= 0 && m_entries[at].marked;
}

bool plistDict::Searched(const QString& key) const
{
    const int at = find(key);
    return at >= 0 && m_entries[at].searched;
}

void plistDict::SetSearched(const QString& key, bool mark)
{
    const int at = find(key);
    if (at >= 0) {
        // Even a mark of false counts as having one, so HasSearchMark tells "not searched" from
        // "no mark". A missing key is ignored.
        m_entries[at].marked = true;
        m_entries[at].searched = mark;
    }
}
