#pragma once
// An ordered list of mail header lines (name, value). Names compare without regard to letter case.
#include <QList>
#include <QPair>
#include <QString>

namespace platform {

class InternetHeaders
{
public:
    // Replaces every header of that name by one header with `value` (added at the end when none exists).
    void SetHeader(const QString& name, const QString& value);
    // Adds a header at the end, keeping any of the same name.
    void AppendHeader(const QString& name, const QString& value);
    void DeleteHeader(const QString& name);
    bool HasHeader(const QString& name) const;
    // The first value of that name, or the empty text.
    QString Value(const QString& name) const;

    int Count() const { return static_cast<int>(m_headers.size()); }
    QString Name(int index) const { return m_headers.value(index).first; }
    QString Value(int index) const { return m_headers.value(index).second; }

    // Header values lose CR, LF and every other character below 32 (and DEL), so that no value can start a
    // new header line or end the header block; names keep only printable ASCII other than ":".
    static QString CleanValue(const QString& value);
    static QString CleanName(const QString& name);

private:
    QList<QPair<QString, QString>> m_headers;
};

} // namespace platform
