/*
 * Works on the text of paths alone, without asking a server; the deletion check judges the
 * normalised form, so "//" is refused just as "/" is.
 */
#include "ftp/server_paths.h"

#include <QStringList>

QString NormaliseServerPath(const QString& path)
{
    QString result;
    result.reserve(path.size());
    for (const QChar c : path) {
        if (c == '/' && result.endsWith('/'))
            continue;
        result += c;
    }
    // The size test keeps the root: "//a//b/" becomes "/a/b", but "//" stays "/".
    if (result.size() > 1 && result.endsWith('/'))
        result.chop(1);
    return result;
}

bool IsDeletableServerFolder(const QString& path)
{
    const QString normal = NormaliseServerPath(path.trimmed());
    if (normal.isEmpty() || normal == "/")
        return false;
    const QStringList parts = normal.split('/', Qt::SkipEmptyParts);
    // Whole components are compared, so "/a/../b" is refused and "/a..b" passes.
    for (const QString& part : parts)
        if (part == "." || part == "..")
            return false;
    return !parts.isEmpty();
}

QString JoinServerPath(const QString& folder, const QString& name)
{
    if (folder.endsWith('/'))
        return folder + name;
    return folder + "/" + name;
}
