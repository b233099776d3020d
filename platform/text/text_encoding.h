#pragma once
// TextEncoding: a named character encoding for converting text to bytes and back (commands and replies
// of servers, listings, files). Backed by Qt's converters, by name, so every encoding the system's Qt
// knows can be used; the four the programs offer have constructors of their own.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform {

class TextEncoding
{
public:
    TextEncoding() = default; // invalid until given a name
    explicit TextEncoding(const QString& name) : m_name(name) {}

    static TextEncoding IsoLatin1() { return TextEncoding("ISO-8859-1"); }
    static TextEncoding WindowsLatin1() { return TextEncoding("windows-1252"); }
    static TextEncoding MacRoman() { return TextEncoding("macintosh"); }
    static TextEncoding UTF8() { return TextEncoding("UTF-8"); }
    // The server encodings a configuration can choose, in the order the programs offer them.
    static QList<TextEncoding> Offered() { return {IsoLatin1(), WindowsLatin1(), MacRoman(), UTF8()}; }

    QString name() const { return m_name; }
    bool isValid() const;
    // Text to bytes; characters the encoding lacks become "?".
    QByteArray encode(const QString& text) const;
    // Bytes to text; bytes that are not valid in the encoding become U+FFFD.
    QString decode(const QByteArray& bytes) const;

    bool operator==(const TextEncoding& other) const { return m_name.compare(other.m_name, Qt::CaseInsensitive) == 0; }

private:
    QString m_name;
};

// UTF-8 text in which each byte that is not part of a valid UTF-8 sequence is read as the Latin-1 character of
// that byte (a file written in another encoding keeps its characters instead of losing them to U+FFFD).
QString DecodeUtf8OrLatin1(const char* bytes, qsizetype size);

} // namespace platform
