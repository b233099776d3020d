/*
 * Keeps received or built header fields in two parallel lists and turns them from and into text.
 * Every change touches both lists at the same position, because lookups find an index in Field and
 * use it in Value. Position 0 stays as a placeholder, which lets find return 0 for "not found".
 */
#include "platform/http/http_headers.h"

#include "platform/http/http_module.h"

namespace platform {

void HTTPHeaders::Add(const QString& name, const QString& value)
{
    Field.append(name.trimmed());
    Value.append(value.trimmed());
}

QString HTTPHeaders::Data() const
{
    QString out;
    for (int i = 1; i <= Count(); ++i)
        out += Field[i] + QLatin1String(": ") + Value[i] + QLatin1String("\r\n");
    return out;
}

// Puts the placeholder back instead of emptying the lists, since Count subtracts it from the size.
void HTTPHeaders::Clear()
{
    Field = QStringList{QString()};
    Value = QStringList{QString()};
}

int HTTPHeaders::find(const QString& name) const
{
    for (int i = 1; i <= Count(); ++i) {
        if (HTTPModule::SameWord(Field[i], name))
            return i;
    }
    return 0;
}

QString HTTPHeaders::Get(const QString& name) const
{
    const int i = find(name);
    return i > 0 ? Value[i] : QString();
}

void HTTPHeaders::Parse(const QString& text, const QString& separator)
{
    if (text.isEmpty() || separator.isEmpty())
        return;
    const QStringList lines = text.split(separator);
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1Char(' ')) || line.startsWith(QLatin1Char('\t'))) {
            // "X: a" followed by " b" gives the value "a b". Parse does not clear the list, so a
            // leading continuation line extends an entry from before the call; with no entry it is
            // dropped.
            if (Count() > 0)
                Value.last() = Value.last() + QLatin1Char(' ') + line.trimmed();
            continue;
        }
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        Field.append(colon < 0 ? line : line.left(colon));
        Value.append(colon < 0 ? QString() : line.mid(colon + 1).trimmed());
    }
}

void HTTPHeaders::Remove(const QString& name)
{
    const int i = find(name);
    if (i > 0) {
        Field.removeAt(i);
        Value.removeAt(i);
    }
}

void HTTPHeaders::Combine(const HTTPHeaders& other)
{
    // Taking copies first fixes the loop's end, so a list combined with itself doubles once.
    const QStringList fields = other.Field;
    const QStringList values = other.Value;
    for (qsizetype i = 1; i < fields.size(); ++i) {
        Field.append(fields[i]);
        Value.append(values[i]);
    }
}

} // namespace platform
