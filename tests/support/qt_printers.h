/*
 * Prints Qt text in GoogleTest messages; the overloads are global because GoogleTest finds PrintTo
 * through the namespace of the argument's type.
 */
#pragma once
// Readable GoogleTest output for Qt text types.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    // Long data would bury the message.
    if (bytes.size() > 200)
        *os << bytes.size() << " bytes";
    else
        *os << '"' << bytes.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '[' << list.join(", ").toStdString() << ']';
}
