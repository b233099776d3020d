// Search of the whole tree for entries whose value (or key) contains a text, one entry per call, and node paths.
#include "plist/plist_dict.h"
#include "plist/plist_file.h"

// Walks the tree depth first from the root and reports one matching entry per call through
// foundDict, foundKey, foundType and foundValue. Both entry points start again at the root; the
// searched mark that ReadStructure sets on a reported entry is what makes the next call pass over
// it. Find drops the last result and the marks, while FindNext keeps the marks as long as the text
// stays the same. Node paths are built apart from this, by climbing the parent links.
bool plist::Find(const QString& text)
{
    foundDict = nullptr;
    foundKey.clear();
    foundValue.clear();
    foundType.clear();
    ClearSearch(root.get());
    lastSearch = text;
    return ReadStructure(root.get(), text, QStringLiteral("valueSearch"));
}

bool plist::FindNext(const QString& text)
{
    // Search texts compare without regard to letter case: the same text in other letters goes on.
    if (text.compare(lastSearch, Qt::CaseInsensitive) != 0) {
        // Marks left by the previous text would hide entries that match the new one as well.
        ClearSearch(root.get());
        lastSearch = text;
    }
    return ReadStructure(root.get(), text, QStringLiteral("valueSearch"));
}

// Moves the cursor of each node it visits, so a caller stepping through one of these nodes loses
// its place.
void plist::ClearSearch(plistDict* node)
{
    if (!node || node->count() == 0)
        return;
    node->MoveFirst();
    while (!node->eof) {
        const QString key = node->CurrentKey();
        if (node->eof)
            break;
        const QString type = node->GetType(key);
        if (type.compare(QLatin1String("dict"), Qt::CaseInsensitive) == 0 ||
            type.compare(QLatin1String("array"), Qt::CaseInsensitive) == 0)
            ClearSearch(node->child(key).get());
        else
            node->SetSearched(key, false);
        node->MoveNext();
    }
}

bool plist::ReadStructure(plistDict* node, const QString& text, const QString& mode)
{
    if (!node || node->count() == 0)
        return false;
    const bool valueSearch = mode.compare(QLatin1String("valueSearch"), Qt::CaseInsensitive) == 0;
    const bool keySearch = mode.compare(QLatin1String("keySearch"), Qt::CaseInsensitive) == 0;
    node->MoveFirst();
    while (!node->eof) {
        const QString key = node->CurrentKey();
        if (node->eof)
            break;
        const QString type = node->GetType(key);
        if (type.compare(QLatin1String("dict"), Qt::CaseInsensitive) == 0 ||
            type.compare(QLatin1String("array"), Qt::CaseInsensitive) == 0) {
            // Containers are only descended into; their own keys are not compared, not even in
            // keySearch mode.
            plistDictPtr childNode = node->child(key);
            if (ReadStructure(childNode.get(), text, mode))
                return true;
        } else {
            const QString value = node->GetValue(key);
            const bool matches = (valueSearch && value.contains(text, Qt::CaseInsensitive)) ||
                                 (keySearch && key.contains(text, Qt::CaseInsensitive));
            // A marked match does not end the walk, so the second call for a text reaches the
            // second match.
            if (matches && !node->Searched(key)) {
                foundDict = node;
                foundKey = key;
                foundType = type;
                foundValue = value;
                node->SetSearched(key, true);
                return true;
            }
        }
        node->MoveNext();
    }
    return false;
}

// For a node c inside b below root the text grows from ":c" to ":b:c" to ":root:b:c".
QString plistDict::AbsolutePath()
{
    path = QStringLiteral(":") + name;
    BuildPath(parent, path);
    return path;
}

void plistDict::BuildPath(plistDict* ancestor, QString& text)
{
    while (ancestor) {
        // The climb ends at the first ancestor called root in any letter case, otherwise at a null
        // parent.
        if (ancestor->name.compare(QLatin1String("root"), Qt::CaseInsensitive) == 0) {
            text.prepend(QStringLiteral(":root"));
            return;
        }
        text.prepend(u':' + ancestor->name);
        ancestor = ancestor->parent;
    }
}
