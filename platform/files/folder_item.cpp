/*
 * Answers questions about a path and opens, copies or deletes what it names, holding nothing but
 * the path string, so every answer about the disk is looked up afresh. Parent and Child build
 * their results through the constructor, which keeps the rule on trailing slashes for them too.
 * Writing goes through AtomicSave, reading straight from the file.
 */
#include "platform/files/folder_item.h"

#include "platform/dates/date.h"
#include "platform/files/atomic_save.h"
#include "platform/files/regular_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <limits>

namespace platform {

bool IsSafeComponent(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // A "/" would let the name reach into another folder, and a NUL would end it early in a system
    // call. Characters from 128 up pass, so accented names are accepted.
    for (QChar c : name) {
        if (c == u'/' || c.unicode() < 32 || c.unicode() == 127)
            return false;
    }
    return true;
}

FolderItem::FolderItem(const QString& absolutePath) : m_path(absolutePath)
{
    // "/a/b//" becomes "/a/b"; the size test keeps the root's only slash.
    while (m_path.size() > 1 && m_path.endsWith(u'/'))
        m_path.chop(1);
}

bool FolderItem::Exists() const
{
    return !m_path.isEmpty() && QFileInfo::exists(m_path);
}

bool FolderItem::Directory() const
{
    return !m_path.isEmpty() && QFileInfo(m_path).isDir();
}

bool FolderItem::IsSymlink() const
{
    return !m_path.isEmpty() && QFileInfo(m_path).isSymLink();
}

QString FolderItem::Name() const
{
    if (m_path == QLatin1String("/"))
        return QString();
    return m_path.mid(m_path.lastIndexOf(u'/') + 1);
}

FolderItem FolderItem::Parent() const
{
    // "/a/b" gives "/a", and "/a" gives "/" because its only slash is at 0. The root and the empty
    // path have no parent and give a null item.
    const qsizetype slash = m_path.lastIndexOf(u'/');
    if (m_path.size() <= 1 || slash < 0)
        return FolderItem();
    return FolderItem(slash == 0 ? QStringLiteral("/") : m_path.left(slash));
}

FolderItem FolderItem::Child(const QString& name) const
{
    if (m_path.isEmpty())
        return FolderItem();
    return FolderItem(m_path == QLatin1String("/") ? m_path + name : m_path + u'/' + name);
}

QString FolderItem::AbsolutePath() const
{
    if (Directory() && !m_path.endsWith(u'/'))
        return m_path + u'/';
    return m_path;
}

qint64 FolderItem::Length() const
{
    return QFileInfo(m_path).size();
}

qint64 FolderItem::ModificationTime() const
{
    const QFileInfo info(m_path);
    if (!info.exists())
        return 0;
    return TotalSeconds(info.lastModified());
}

std::unique_ptr<TextInputStream> FolderItem::OpenAsTextFile(QString* error) const
{
    auto file = std::make_unique<QFile>(m_path);
    if (!file->open(QIODevice::ReadOnly)) {
        if (error)
            *error = file->errorString();
        return nullptr;
    }
    return std::make_unique<TextInputStream>(std::move(file));
}

std::unique_ptr<TextOutputStream> FolderItem::CreateTextFile(QString* error, int mode) const
{
    auto save = std::make_unique<AtomicSave>(m_path, mode);
    if (m_path.isEmpty() || Directory() || !save->open()) {
        if (error)
            *error = save->errorString();
        return nullptr;
    }
    return std::make_unique<TextOutputStream>(std::move(save));
}

bool FolderItem::Delete() const
{
    if (m_path.isEmpty())
        return false;
    // Directory follows links, so a link to a folder needs the second test: the link itself is
    // then removed as a file. rmdir takes only an empty folder.
    if (Directory() && !IsSymlink())
        return QDir().rmdir(m_path);
    return QFile::remove(m_path);
}

bool FolderItem::CopyFileTo(const FolderItem& target, QString* error) const
{
    // The whole source is held in memory, and the target is not touched until the read has
    // succeeded.
    QByteArray bytes;
    if (!ReadRegularFile(m_path, std::numeric_limits<qint64>::max(), &bytes, error))
        return false;
    return AtomicSave::writeFile(target.path(), bytes, error);
}

} // namespace platform
