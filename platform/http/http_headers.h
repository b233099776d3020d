#pragma once
// HTTPHeaders: an ordered list of header fields (name, value), numbered from 1. Field and Value are parallel
// lists whose position 0 holds an empty text and belongs to no entry. Names may repeat; lookups take the first.
#include <QString>
#include <QStringList>

namespace platform {

class HTTPHeaders
{
public:
    QStringList Field{QString()};
    QStringList Value{QString()};

    // Number of entries (the last position of Field).
    int Count() const { return int(Field.size()) - 1; }

    // Appends one entry, name and value trimmed.
    void Add(const QString& name, const QString& value);
    // Each entry as name, ": ", value, CR LF; the empty text when there is none.
    QString Data() const;
    void Clear();
    // The value of the first entry with that name (letter case ignored); empty when none.
    QString Get(const QString& name) const;
    // Appends the fields of a received header block whose lines end with `separator`. A line that begins with
    // a space or TAB continues the last entry's value; any other line makes an entry: the name exactly as it
    // stands before the first ":", the value after it trimmed. An empty text adds nothing.
    void Parse(const QString& text, const QString& separator);
    // Removes the first entry with that name.
    void Remove(const QString& name);
    // Appends copies of every entry of `other` (as it is when the call starts).
    void Combine(const HTTPHeaders& other);

private:
    int find(const QString& name) const;
};

} // namespace platform
