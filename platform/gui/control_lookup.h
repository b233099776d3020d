#pragma once
// Checked lookup of a window's controls by name (and by name and index for control arrays).
// A control that does not exist, or is not of the asked kind, throws: nothing is ever dereferenced unchecked.
#include <QObject>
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

} // namespace gui
