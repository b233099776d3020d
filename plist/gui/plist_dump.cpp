/*
 * Renders a property-list tree as indented XML-like text and puts it on the clipboard. The
 * DumpText calls build the text through the recursive dumpNode and leave the clipboard alone; the
 * Dump calls hand that text on. dumpNode walks a node's entries by position and finds the child
 * nodes of a container by name. A scalar is checked by isSecret first, and its value is read
 * through rawValue just when it may be shown.
 */
#include "plist/gui/plist_dump.h"

#include "plist/plist_dict.h"
#include "plist/plist_file.h"

#include <QClipboard>
#include <QGuiApplication>

namespace plistui {

namespace {

constexpr QChar kEol = u'\r';

// A value stored under a key, or anywhere below a node, whose name contains "password".
bool isSecret(const plistDict& node, const QString& key)
{
    const QLatin1String word("password");
    if (key.contains(word, Qt::CaseInsensitive))
        return true;
    // Names up the parent chain count too: element "0" of an array called "passwords" is masked
    // although its own key says nothing. Nameless nodes, such as dicts appended to an array,
    // simply pass the search on to their parent.
    for (const plistDict* n = &node; n; n = n->parent) {
        if (n->name.contains(word, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// The value text of a scalar entry, read without leaving any trace in the file's error state.
QString rawValue(plistDict& node, const QString& key)
{
    // The error state belongs to the file and is shared by its nodes, so it is saved before
    // GetValue and put back after it. A node without a file has nothing to save.
    plist* file = node.rootClass;
    const bool error = file ? file->error : false;
    const QString message = file ? file->errorMessage : QString();
    const QString value = node.GetValue(key);
    if (file) {
        file->error = error;
        file->errorMessage = message;
    }
    return value;
}

void appendLine(QString& out, const QString& indent, const QString& text)
{
    out += indent;
    out += text;
    out += kEol;
}

void dumpNode(plistDict& node, int level, QString& out)
{
    const QString indent(level > 0 ? level : 0, u'\t');
    for (int i = 0; i < node.count(); ++i) {
        const QString key = node.KeyAt(i);
        const QString type = node.GetType(key);
        const bool dict = type.compare(QLatin1String("dict"), Qt::CaseInsensitive) == 0;
        const bool array = type.compare(QLatin1String("array"), Qt::CaseInsensitive) == 0;
        QString value;
        // The mask has a fixed length, so it does not tell how long the value is. A masked boolean
        // differs from "true" and is therefore written as <false/> below.
        if (!dict && !array)
            value = isSecret(node, key) ? QStringLiteral("********") : plistDict::BracketsToCode(rawValue(node, key));
        // The keys of array elements are just their positions, so elements get value lines without
        // key or search mark.
        if (!node.isArray) {
            appendLine(out, indent, QLatin1String("<key>") + key + QLatin1String("</key>"));
            appendLine(out, indent,
                       node.HasSearchMark(key) ? QStringLiteral("<search/>") : QStringLiteral("<nosearch/>"));
        }
        if (type.compare(QLatin1String("data"), Qt::CaseInsensitive) == 0) {
            appendLine(out, indent, QStringLiteral("<data>"));
            appendLine(out, indent, value);
            appendLine(out, indent, QStringLiteral("</data>"));
        } else if (dict || array) {
            const QString tag = dict ? QStringLiteral("dict") : QStringLiteral("array");
            // Every child of that name, in the order the node keeps them.
            for (size_t k = 1; k < node.childrenNames.size() && k < node.children.size(); ++k) {
                if (node.childrenNames[k].compare(key, Qt::CaseInsensitive) != 0 || !node.children[k])
                    continue;
                plistDict& child = *node.children[k];
                if (child.count() > 0) {
                    appendLine(out, indent, u'<' + tag + u'>');
                    // The tags stand at the level of the key line and the content one TAB deeper:
                    // at level 1, a nested entry gets two TABs.
                    dumpNode(child, level + 1, out);
                    appendLine(out, indent, QLatin1String("</") + tag + u'>');
                } else {
                    appendLine(out, indent, u'<' + tag + QLatin1String("/>"));
                }
            }
        } else if (type.compare(QLatin1String("boolean"), Qt::CaseInsensitive) == 0) {
            appendLine(out, indent,
                       value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ? QStringLiteral("<true/>")
                                                                                      : QStringLiteral("<false/>"));
        } else if (!type.isEmpty()) {
            appendLine(out, indent, u'<' + type + u'>' + value + QLatin1String("</") + type + u'>');
        }
    }
}

QClipboard* clipboard()
{
    // Qt needs a QGuiApplication for this, and the clipboard is to be used from the GUI thread.
    return QGuiApplication::clipboard();
}

} // namespace

QString DumpText(plistDict& node, int level)
{
    QString out;
    dumpNode(node, level, out);
    return out;
}

QString DumpText(const plist& file)
{
    QString out;
    // Header lines are taken from index 1; element 0 is not written.
    for (qsizetype i = 1; i < file.headers.size(); ++i) {
        out += file.headers[i];
        out += kEol;
    }
    if (file.root)
        dumpNode(*file.root, 1, out);
    // dumpNode writes what lies inside a node, not its own tags. The root's closing tag is
    // therefore added here, and its opening tag has to come from the header lines.
    out += QLatin1String("</dict>");
    out += kEol;
    out += QLatin1String("</plist>");
    out += kEol;
    return out;
}

void Dump(const plist& file)
{
    clipboard()->setText(DumpText(file));
}

void Dump(plistDict& node, int level)
{
    // Repeated calls add up, so Dump of a file followed by Dump of a node leaves both texts in
    // that order.
    clipboard()->setText(clipboard()->text() + DumpText(node, level));
}

} // namespace plistui
