#pragma once
// Debug image of a property-list tree on the system clipboard: the XML form the writer produces, with a line
// after every key line telling whether the entry carries a search mark ("<search/>") or not ("<nosearch/>").
// Lines end with CR alone. Neither the tree nor its error state changes.
//
// The clipboard is shared with every program of the session: values stored under a key, or below a node, whose
// name contains "password" are shown as "********".
#include <QString>

class plist;
class plistDict;

namespace plistui {

// The whole file: its header lines, the root's lines at level 1, "</dict>" and "</plist>". Replaces the
// clipboard's text.
void Dump(const plist& file);

// One node and everything below it, each line indented by `level` TABs; appended to the clipboard's text.
void Dump(plistDict& node, int level);

// The text the two calls above put on the clipboard (for the file) or append to it (for a node).
QString DumpText(const plist& file);
QString DumpText(plistDict& node, int level);

} // namespace plistui
