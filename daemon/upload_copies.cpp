#include "daemon/upload_copies.h"

#include "platform/files/user_folders.h"

namespace orrimo::daemon {

QString UploadCopies::Latest(const QString& folder, const QString& fileName) const
{
    const auto latest = m_latest.find(fileName);
    return latest != m_latest.end() ? latest->second : folder + QLatin1Char('/') + fileName;
}

QString UploadCopies::FolderForNew(const QString& folder, const QString& fileName, QString* error) const
{
    for (int slot = 0;; ++slot) {
        const QString candidate = slot == 0 ? folder : folder + QLatin1Char('/') + QString::number(slot);
        if (m_sending.count(candidate + QLatin1Char('/') + fileName))
            continue;
        if (slot > 0 && !platform::EnsurePrivateFolder(candidate, error))
            return QString();
        return candidate;
    }
}

void UploadCopies::Written(const QString& fileName, const QString& path)
{
    m_latest[fileName] = path;
}

void UploadCopies::Sending(const QString& path)
{
    ++m_sending[path];
}

void UploadCopies::Sent(const QString& path)
{
    const auto sending = m_sending.find(path);
    if (sending != m_sending.end() && --sending->second <= 0)
        m_sending.erase(sending);
}

} // namespace orrimo::daemon
