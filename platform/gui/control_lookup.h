#pragma once
// Checked lookup of a window's controls by name (and by name and index for control arrays).
// A control that does not exist, or is not of the asked kind, throws: nothing is ever dereferenced unchecked.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <stdexcept>

namespace gui {

class ControlNotFound : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Index of a control that is no element of a control array.
inline constexpr int kNoIndex = -2147483647 - 1;

// The control's element index (kNoIndex for a plain control), kept as the dynamic property "Index".
int controlIndex(const QObject* control);
void setControlIndex(QObject* control, int index);

// Every object below `root` named `name` (and with `index` when given); nullptr when none.
QObject* lookupControl(const QObject* root, const QString& name, int index = kNoIndex);

[[noreturn]] void throwControlNotFound(const QString& name, int index, const char* kind);

template <class T> T* findControl(const QObject* root, const QString& name, int index = kNoIndex)
{
    T* control = qobject_cast<T*>(lookupControl(root, name, index));
    if (!control)
        throwControlNotFound(name, index, T::staticMetaObject.className());
    return control;
}

// The controls of one window by name and index, so that a lookup costs a hash probe instead of a walk of the
// window's widget tree. A control is learnt at its first lookup (found as lookupControl finds it); every later
// hit is checked against the control itself (alive, still below the root, same name and index), so a control
// made, renamed, re-indexed, moved or destroyed since is found or refused as the walk would. Names (with their
// index) are meant to be unique within a window.
class ControlIndex
{
public:
    explicit ControlIndex(const QObject* root = nullptr) : m_root(root) {}

    const QObject* root() const { return m_root; }
    QObject* lookup(const QString& name, int index = kNoIndex) const;

    template <class T> T* find(const QString& name, int index = kNoIndex) const
    {
        T* control = qobject_cast<T*>(lookup(name, index));
        if (!control)
            throwControlNotFound(name, index, T::staticMetaObject.className());
        return control;
    }

private:
    struct Key
    {
        QString name;
        int index;
        bool operator==(const Key& other) const { return index == other.index && name == other.name; }
        friend size_t qHash(const Key& key, size_t seed = 0) { return qHashMulti(seed, key.name, key.index); }
    };
    struct Entry
    {
        QPointer<QObject> control;
        quint64 indexGeneration; // of the element indexes when the control's own index was last compared
    };

    bool stillMatches(Entry& entry, const QString& name, int index) const;

    const QObject* m_root;
    mutable QHash<Key, Entry> m_known;
};

} // namespace gui
