/*
 * Searches the list from the front without regard to case, so lookups give the earliest match and
 * edits keep the order of the other lines. Storing a header does not filter its text: CleanValue
 * and CleanName are separate steps for the caller to apply beforehand.
 */
#include "platform/mail/internet_headers.h"

namespace platform {

void InternetHeaders::SetHeader(const QString& name, const QString& value)
{
    for (qsizetype i = 0; i < m_headers.size(); ++i) {
        if (m_headers[i].first.compare(name, Qt::CaseInsensitive) == 0) {
            m_headers[i].second = value;
            // Duplicates go from the back, so a removal shifts entries already checked. With A, B,
            // a and the name "A", i is 0, index 2 goes and B stays.
            for (qsizetype j = m_headers.size() - 1; j > i; --j) {
                if (m_headers[j].first.compare(name, Qt::CaseInsensitive) == 0)
                    m_headers.removeAt(j);
            }
            return;
        }
    }
    m_headers.append({name, value});
}

void InternetHeaders::AppendHeader(const QString& name, const QString& value)
{
    m_headers.append({name, value});
}

void InternetHeaders::DeleteHeader(const QString& name)
{
    m_headers.removeIf([&](const auto& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
}

bool InternetHeaders::HasHeader(const QString& name) const
{
    for (const auto& h : m_headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString InternetHeaders::Value(const QString& name) const
{
    for (const auto& h : m_headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

QString InternetHeaders::CleanValue(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (QChar c : value) {
        // TAB (9) is dropped too, which joins the words around it; characters from 128 up stay.
        if (c.unicode() >= 32 && c.unicode() != 127)
            out += c;
    }
    return out;
}

QString InternetHeaders::CleanName(const QString& name)
{
    QString out;
    for (QChar c : name) {
        if (c.unicode() > 32 && c.unicode() < 127 && c != u':')
            out += c;
    }
    return out;
}

} // namespace platform
