/*
 * Finds objects below a root by object name and element index, either by walking the tree or
 * through a ControlIndex that remembers earlier finds. A remembered control is verified before it
 * is returned; if that fails, the walk runs again and replaces or drops the entry. Setting an
 * element index bumps one counter shared by all ControlIndex objects.
 */
#include "platform/gui/control_lookup.h"

#include <QVariant>

namespace gui {

namespace {
// Changes whenever an element index is set anywhere, so that the indexes' cached lookups compare a control's
// index (a dynamic property, slow to read) only after one may have changed.
quint64 g_indexGeneration = 0;
} // namespace

int controlIndex(const QObject* control)
{
    const QVariant v = control->property("Index");
    return v.isValid() ? v.toInt() : kNoIndex;
}

void setControlIndex(QObject* control, int index)
{
    control->setProperty("Index", index);
    ++g_indexGeneration;
}

QObject* lookupControl(const QObject* root, const QString& name, int index)
{
    if (!root)
        return nullptr;
    const auto found = root->findChildren<QObject*>(name, Qt::FindChildrenRecursively);
    // The first match wins, and the root itself is not among the candidates.
    for (QObject* o : found) {
        if (controlIndex(o) == index)
            return o;
    }
    return nullptr;
}

bool ControlIndex::stillMatches(Entry& entry, const QString& name, int index) const
{
    // The QPointer reads as null once the control is destroyed.
    QObject* control = entry.control;
    if (!control || control->objectName() != name)
        return false;
    if (entry.indexGeneration != g_indexGeneration) {
        if (controlIndex(control) != index)
            return false;
        entry.indexGeneration = g_indexGeneration;
    }
    // Climbing the parents touches a few objects, where a search down from the root would touch
    // the whole tree.
    for (const QObject* p = control->parent(); p; p = p->parent())
        if (p == m_root)
            return true;
    return false;
}

QObject* ControlIndex::lookup(const QString& name, int index) const
{
    if (!m_root)
        return nullptr;
    const Key key{name, index};
    const auto it = m_known.find(key);
    if (it != m_known.end() && stillMatches(*it, name, index))
        return it->control;
    QObject* found = lookupControl(m_root, name, index);
    // A miss is not remembered, so a control created later is found by the next walk.
    if (found)
        m_known.insert(key, Entry{found, g_indexGeneration});
    else if (it != m_known.end())
        m_known.erase(it);
    return found;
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
