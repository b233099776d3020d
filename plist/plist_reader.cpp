// Reader of the XML property-list form, line by line. It understands the layout the writer produces (and the
// one common converters write), not XML in general:
//
//     <key>Server</key>                    a key line, then its value element on the next line
//     <string>ftp.example.org</string>     one value on one line, "<" ">" "&" escaped
//     <string>first line                   a multi-line value: the lines are joined with CR
//     second line</string>
//     <data>                               data: three lines, the middle one the value
//     QUJD
//     </data>
//     <true/>  <dict/>  <array/>           empty forms
//     <string><![CDATA[p<w&1]]></string>  a CDATA section: its text as it stands, no escapes, until "]]>"
//
// Each line is cut into pieces at "><"; a node's elements may share lines with its parent's ("</dict></plist>",
// "<dict><key>a</key>"). A file cut short, nested deeper than the bound of tree_limits.h or holding more entries
// or containers than it allows sets the file object's error with the line number and stops the reading at once;
// what was read before stays in the tree.
#include "plist/plist_dict.h"
#include "plist/plist_file.h"

#include "platform/binaryplist/tree_limits.h"

namespace {

namespace limits = platform::plisttree;

QString internType(QStringView type)
{
    static const QString known[] = {QStringLiteral("string"), QStringLiteral("integer"), QStringLiteral("real"),
                                    QStringLiteral("date"),   QStringLiteral("data"),    QStringLiteral("boolean"),
                                    QStringLiteral("dict"),   QStringLiteral("array")};
    for (const QString& name : known) {
        if (type == name)
            return name;
    }
    return type.toString();
}

bool startsWithCi(QStringView text, QLatin1String prefix)
{
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

const QLatin1String kCdataStart("<![CDATA[");
const QLatin1String kCdataEnd("]]>");

// Where `closing` stands in `text` outside CDATA sections, or -1; `inCdata` says whether `text` begins inside a
// section and, on return, whether it ends inside one.
qsizetype findClosing(QStringView text, const QString& closing, bool* inCdata)
{
    qsizetype from = 0;
    for (;;) {
        if (*inCdata) {
            const qsizetype end = text.indexOf(kCdataEnd, from);
            if (end < 0)
                return -1;
            *inCdata = false;
            from = end + kCdataEnd.size();
        }
        const qsizetype close = text.indexOf(closing, from, Qt::CaseInsensitive);
        const qsizetype start = text.indexOf(kCdataStart, from);
        if (start < 0 || (close >= 0 && close < start))
            return close;
        *inCdata = true;
        from = start + kCdataStart.size();
    }
}

// A value's text: escapes decoded outside CDATA sections, the sections' own text kept as it stands.
QString decodeValue(const QString& raw)
{
    if (!raw.contains(kCdataStart))
        return plistDict::CodeToBrackets(raw);
    QString out;
    qsizetype from = 0;
    while (from < raw.size()) {
        const qsizetype start = raw.indexOf(kCdataStart, from);
        if (start < 0) {
            out += plistDict::CodeToBrackets(raw.mid(from));
            break;
        }
        out += plistDict::CodeToBrackets(raw.mid(from, start - from));
        const qsizetype textStart = start + kCdataStart.size();
        const qsizetype end = raw.indexOf(kCdataEnd, textStart);
        if (end < 0) {
            out += QStringView(raw).mid(textStart); // a section left open runs to the value's end
            break;
        }
        out += QStringView(raw).mid(textStart, end - textStart);
        from = end + kCdataEnd.size();
    }
    return out;
}

} // namespace

// The reading position, shared by the nodes of one file: the line being cut into pieces and what follows.
struct plistDict::ReadContext
{
    platform::TextInputStream* stream = nullptr;
    QString line;
    qsizetype next = 0;       // where the next piece of `line` begins
    bool linePending = false; // `line` has pieces left (an empty line is one empty piece)
    int depth = 1;
    int64_t entries = 1;    // the root counts as one entry and one container
    int64_t containers = 1;
    bool aborted = false;

    // The next piece, reading a line when the current one is used up; false at the end of the file. A line
    // read for an open text value keeps its leading blanks. `lineEnded` tells whether the piece was the line's last.
    bool nextPiece(bool keepBlanks, QStringView* piece, bool* lineEnded)
    {
        if (!linePending) {
            if (stream->Eof())
                return false;
            QString raw = stream->ReadLine();
            line = keepBlanks ? std::move(raw) : plistDict::StripAll(std::move(raw));
            next = 0;
            linePending = true;
        }
        const qsizetype cut = line.indexOf(QLatin1String("><"), next);
        if (cut < 0) {
            *piece = QStringView(line).mid(next);
            linePending = false;
        } else {
            *piece = QStringView(line).mid(next, cut + 1 - next);
            next = cut + 1;
        }
        *lineEnded = !linePending;
        return true;
    }

    // The text at [from, from + length) of the line, for a value that ends on it. When nothing of the line is left
    // to read, the line's own storage becomes the value, so that a long one-line value is held once, not twice.
    // Views of the line are not valid afterwards.
    QString takeText(qsizetype from, qsizetype length)
    {
        if (linePending)
            return line.mid(from, length);
        QString text = std::move(line);
        line = QString();
        text.truncate(from + length);
        text.remove(0, from);
        return text;
    }
};

QString plistDict::StripAll(QString line)
{
    qsizetype i = 0;
    while (i < line.size() && line[i].unicode() < 32)
        ++i;
    line.remove(0, i); // in place: a long line is not copied
    return line;
}

QString plistDict::CodeToBrackets(const QString& text)
{
    // One pass, left to right: "&amp;lt;" gives "&lt;"; a raw "&" (as older files hold) stays.
    if (!text.contains(u'&'))
        return text;
    QString out;
    out.reserve(text.size());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (c == u'&') {
            const QStringView rest = QStringView(text).mid(i);
            if (rest.startsWith(QLatin1String("&amp;"), Qt::CaseInsensitive)) {
                out += u'&';
                i += 4;
                continue;
            }
            if (rest.startsWith(QLatin1String("&lt;"), Qt::CaseInsensitive)) {
                out += u'<';
                i += 3;
                continue;
            }
            if (rest.startsWith(QLatin1String("&gt;"), Qt::CaseInsensitive)) {
                out += u'>';
                i += 3;
                continue;
            }
        }
        out += c;
    }
    return out;
}

void plistDict::Load(platform::TextInputStream* stream, const QString& nodeName, bool array, plistDict* parentNode,
                     plist* owner, bool read)
{
    m_entries.clear();
    m_slots.clear();
    m_indexed = false;
    children.resize(1);
    childrenNames.resize(1);
    name = nodeName;
    parent = parentNode;
    rootClass = owner;
    isArray = array;
    indexOf = -1;
    if (!read || !stream)
        return;
    ReadContext context;
    context.stream = stream;
    if (!loadNode(context) && !context.aborted) {
        SetError(true, QStringLiteral("Unexpected end of file at line %1: the property list is incomplete")
                           .arg(stream->lineNumber()));
    }
}

// Reads this node's entries up to its end tag; true when that end tag was met. The pieces after the end tag
// stay in the context for the parent.
bool plistDict::loadNode(ReadContext& context)
{
    const QLatin1String endTag = isArray ? QLatin1String("</array>") : QLatin1String("</dict>");
    QString currentKey;
    bool valueOpen = false;
    QString openType;
    Kind openKind = Kind::Scalar;
    QString openKey;
    QString collected;
    bool inCdata = false; // the open value's text is inside a CDATA section

    auto nextArrayKey = [this, &currentKey]() {
        if (isArray)
            currentKey = QString::number(++indexOf);
    };
    auto closeValue = [this, &valueOpen, &openKey, &collected]() {
        Entry& entry = entryFor(openKey);
        entry.value = decodeValue(collected);
        entry.hasValue = true;
        valueOpen = false;
        collected.clear();
    };
    auto storeEntry = [this](const QString& key, const QString& type, Kind kind, const QString& value) {
        Entry& entry = entryFor(key);
        entry.type = type;
        entry.kind = kind;
        entry.value = value;
        entry.hasValue = true;
    };
    // Counts one more value (and container); false, with the error set, once the tree passes its bounds.
    auto counted = [this, &context](bool container) {
        ++context.entries;
        if (container)
            ++context.containers;
        if (context.entries <= limits::kMaxEntries && context.containers <= limits::kMaxContainers)
            return true;
        SetError(true, QStringLiteral("The property list holds %1 (line %2)")
                           .arg(context.entries > limits::kMaxEntries ? limits::TooManyEntriesText()
                                                                      : limits::TooManyContainersText())
                           .arg(context.stream->lineNumber()));
        context.aborted = true;
        return false;
    };

    QStringView piece;
    bool lineEnded = false;
    bool endedOnTag = false;
    while (!endedOnTag && context.nextPiece(valueOpen && openKind != Kind::Data, &piece, &lineEnded)) {
        // Inside a CDATA section nothing is markup: only "]]>" ends it.
        const bool markup = !(valueOpen && inCdata);
        if (markup && startsWithCi(piece, QLatin1String("<key>"))) {
            QStringView key = piece.mid(5);
            if (key.endsWith(QLatin1String("</key>"), Qt::CaseInsensitive))
                key.chop(6);
            currentKey = key.toString();
        } else if (markup && piece.compare(endTag, Qt::CaseInsensitive) == 0) {
            endedOnTag = true;
        } else if (valueOpen) {
            const QString closing = QStringLiteral("</") + openType + u'>';
            const qsizetype at = findClosing(piece, closing, &inCdata);
            if (at >= 0) {
                collected += piece.left(at);
                closeValue();
            } else {
                collected += piece;
            }
        } else if (piece.startsWith(u'<') && piece.contains(u'>')) {
            const qsizetype gt = piece.indexOf(u'>');
            const QStringView tag = piece.mid(1, gt - 1);
            if (tag.compare(QLatin1String("true/"), Qt::CaseInsensitive) == 0 ||
                tag.compare(QLatin1String("false/"), Qt::CaseInsensitive) == 0) {
                if (!counted(false))
                    return false;
                nextArrayKey();
                storeEntry(currentKey, QStringLiteral("boolean"), Kind::Boolean,
                           tag.size() == 5 ? QStringLiteral("true") : QStringLiteral("false"));
            } else if (!tag.isEmpty() && tag[0] != u'/' && tag[0] != u'!' && tag[0] != u'?') {
                // Closing tags with no value open, comments and processing instructions are skipped.
                const bool empty = tag.endsWith(u'/');
                const QString type = internType(empty ? tag.chopped(1) : tag);
                const Kind kind = kindOf(type);
                const bool container = kind == Kind::Dict || kind == Kind::Array;
                if (!counted(container))
                    return false;
                nextArrayKey();
                if (container) {
                    Entry& entry = entryFor(currentKey);
                    entry.type = type;
                    entry.kind = kind;
                    entry.hasValue = false;
                    entry.value.clear();
                    plistDictPtr node = makeChild(currentKey, currentKey, kind == Kind::Array);
                    if (!empty) {
                        if (context.depth + 1 > limits::kMaxDepth) {
                            SetError(true, QStringLiteral("Nesting deeper than %1 levels at line %2")
                                               .arg(limits::kMaxDepth)
                                               .arg(context.stream->lineNumber()));
                            context.aborted = true;
                            return false;
                        }
                        ++context.depth;
                        node->loadNode(context);
                        --context.depth;
                        if (context.aborted)
                            return false;
                        lineEnded = !context.linePending;
                    }
                } else if (empty) {
                    storeEntry(currentKey, type, kind, QString());
                } else {
                    const QStringView rest = piece.mid(gt + 1);
                    inCdata = false;
                    const qsizetype close = findClosing(rest, QStringLiteral("</") + type, &inCdata);
                    if (close >= 0) {
                        const qsizetype from = rest.constData() - context.line.constData();
                        storeEntry(currentKey, type, kind, decodeValue(context.takeText(from, close)));
                    } else {
                        storeEntry(currentKey, type, kind, QString());
                        valueOpen = true;
                        openType = type;
                        openKind = kind;
                        openKey = currentKey;
                        collected = rest.toString();
                    }
                }
            }
        }
        if (lineEnded && valueOpen && openKind != Kind::Data)
            collected += u'\r';
    }
    if (valueOpen)
        closeValue(); // a value cut short by its node's end keeps the text read so far
    return endedOnTag;
}
