#include "platform/gui/control_lookup.h"

#include <QVariant>

namespace gui {

int controlIndex(const QObject* control)
{
    const QVariant v = control->property("Index");
    return v.isValid() ? v.toInt() : kNoIndex;
}

void setControlIndex(QObject* control, int index)
{
    control->setProperty("Index", index);
}

QObject* lookupControl(const QObject* root, const QString& name, int index)
{
    if (!root)
        return nullptr;
    const auto found = root->findChildren<QObject*>(name, Qt::FindChildrenRecursively);
    for (QObject* o : found) {
        if (controlIndex(o) == index)
            return o;
    }
    return nullptr;
}

void throwControlNotFound(const QString& name, int index, const char* kind)
{
    QString what = QStringLiteral("No control ") + name;
    if (index != kNoIndex)
        what += QStringLiteral("(%1)").arg(index);
    what += QStringLiteral(" of kind ") + QString::fromLatin1(kind);
    throw ControlNotFound(what.toStdString());
}

} // namespace gui
