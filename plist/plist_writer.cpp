// Writer of the XML property-list form; mirrors the reader. Per entry of a dict: the key line, then the value
// lines; arrays have no key lines. Each line starts with one TAB per level.
#include "plist/plist_dict.h"

#include <unordered_map>

// Turns a node and its subtree into property-list lines on a stream. Write goes through the
// entries in their stored order and calls itself one level deeper for child nodes that have
// entries. Entries hold only the key, type and text; the child nodes are found by key in
// childrenNames, whose indexes match those of children. Value texts pass through BracketsToCode,
// which replaces the markup characters.
QString plistDict::BracketsToCode(const QString& text)
{
    qsizetype i = 0;
    const qsizetype size = text.size();
    // Most of the work is saved for plain texts: with nothing to replace, the text is returned as
    // it came.
    while (i < size && text[i] != u'<' && text[i] != u'>' && text[i] != u'&')
        ++i;
    if (i == size)
        return text;
    QString out;
    out.reserve(size + 16);
    out += QStringView(text).left(i);
    // A single pass over the source, so the "&" of an inserted "&lt;" is not replaced again: "a<b"
    // becomes "a&lt;b".
    for (; i < size; ++i) {
        const QChar c = text[i];
        if (c == u'<')
            out += QLatin1String("&lt;");
        else if (c == u'>')
            out += QLatin1String("&gt;");
        else if (c == u'&')
            out += QLatin1String("&amp;");
        else
            out += c;
    }
    return out;
}

void plistDict::Write(platform::TextOutputStream& stream, int level) const
{
    const QString indent(level > 0 ? level : 0, u'\t');
    QString line;
    // Children by key, for nodes with many of them (a key can name several children: all are written).
    std::unordered_map<QString, std::vector<size_t>, CiHash, CiEqual> childrenByKey;
    // Up to 16 children a scan per entry is enough; above that the index avoids comparing every
    // name for each container entry.
    const bool manyChildren = childrenNames.size() > 16;
    if (manyChildren) {
        childrenByKey.reserve(childrenNames.size());
        // Counts from 1, as slot 0 is not written as a child. Rising order makes the index list
        // children in the same order as the scan below.
        for (size_t k = 1; k < childrenNames.size(); ++k)
            childrenByKey[childrenNames[k]].push_back(k);
    }
    std::vector<size_t> matching;
    for (const Entry& entry : m_entries) {
        if (!isArray) {
            line = indent;
            line += QLatin1String("<key>");
            line += entry.key;
            line += QLatin1String("</key>");
            stream.WriteLine(line);
        }
        switch (entry.kind) {
        case Kind::Data:
            stream.WriteLine(indent + QLatin1String("<data>"));
            stream.WriteLine(indent + BracketsToCode(entry.value));
            stream.WriteLine(indent + QLatin1String("</data>"));
            break;
        case Kind::Dict:
        case Kind::Array: {
            const QLatin1String open = entry.kind == Kind::Dict ? QLatin1String("dict") : QLatin1String("array");
            // The vector is shared by all entries of this node, so matches of the previous one
            // must go first.
            matching.clear();
            if (manyChildren) {
                const auto found = childrenByKey.find(entry.key);
                if (found != childrenByKey.end())
                    matching = found->second;
            } else {
                for (size_t k = 1; k < childrenNames.size(); ++k) {
                    if (childrenNames[k].compare(entry.key, Qt::CaseInsensitive) == 0)
                        matching.push_back(k);
                }
            }
            for (size_t k : matching) {
                const plistDict& node = *children[k];
                // A child without entries becomes a single self-closing tag such as "<dict/>",
                // with no recursion.
                if (node.count() > 0) {
                    stream.WriteLine(indent + u'<' + open + u'>');
                    node.Write(stream, level + 1);
                    stream.WriteLine(indent + QLatin1String("</") + open + u'>');
                } else {
                    stream.WriteLine(indent + u'<' + open + QLatin1String("/>"));
                }
            }
            break;
        }
        case Kind::Boolean:
            // The value is carried by the tag itself; a text other than "true", in any letter
            // case, is written as false.
            stream.WriteLine(indent + (entry.value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
                                           ? QLatin1String("<true/>")
                                           : QLatin1String("<false/>")));
            break;
        case Kind::Scalar:
        case Kind::Date:
            line = indent;
            line += u'<';
            // The stored type name serves as the tag, so an entry set by SetInteger to 5 gives
            // "<integer>5</integer>".
            line += entry.type;
            line += u'>';
            line += BracketsToCode(entry.value);
            line += QLatin1String("</");
            line += entry.type;
            line += u'>';
            stream.WriteLine(line);
            break;
        }
    }
}
