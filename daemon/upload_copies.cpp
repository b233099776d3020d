/*
 * Remembers where each copy was last written and counts the uploads still sending it, so that a
 * pass can reuse a copy or find a folder where writing disturbs no transfer. A pass reports new
 * copies through Written and uploads through Sending, then calls PassHandedOver; Sent follows as
 * each upload ends. The last two trigger the emptying of numbered subfolders.
 */
#include "daemon/upload_copies.h"

#include "platform/files/user_folders.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <utility>

namespace orrimo::daemon {

namespace {

bool isNumbered(const QString& name)
{
    // all_of holds for an empty range, hence the separate test.
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar c) { return c.isDigit(); });
}

// An upload copy ("<upload name>.ics"), or the temporary file of one that was being written
// (".<upload name>.ics.XXXXXX", common/calendar_copy.cpp).
bool isCopyName(const QString& name)
{
    static const QRegularExpression temporary(QStringLiteral("^\\..+\\.ics\\.[^.]+$"));
    return name.endsWith(QLatin1String(".ics")) || temporary.match(name).hasMatch();
}

void removeCopiesIn(const QString& path)
{
    QDir folder(path);
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks))
        if (isCopyName(name))
            folder.remove(name);
}

} // namespace

QString UploadCopies::CopyOf(const QString& fileName, const platform::FileIdentity& source) const
{
    const auto latest = m_latest.find(fileName);
    if (latest == m_latest.end() || !source.exists || latest->second.source != source)
        return QString();
    // Comes from memory alone: emptyWhenIdle may have removed the file since, so the caller must
    // check that it is there.
    return latest->second.path;
}

QString UploadCopies::FolderForNew(const QString& folder, const QString& fileName, QString* error)
{
    for (int slot = 0;; ++slot) {
        const QString candidate = slot == 0 ? folder : folder + QLatin1Char('/') + QString::number(slot);
        // With "work.ics" being sent from both the folder and its subfolder "1", slot 2 is chosen.
        if (m_sending.count(candidate + QLatin1Char('/') + fileName))
            continue;
        if (slot > 0 && !platform::EnsurePrivateFolder(candidate, error))
            return QString();
        // The daemon's own folder, slot 0, is never entered here, which keeps emptyWhenIdle away
        // from its other files.
        if (slot > 0)
            m_numbered.insert(candidate);
        return candidate;
    }
}

void UploadCopies::Written(const QString& fileName, const QString& path, const platform::FileIdentity& source)
{
    m_latest[fileName] = Copy{path, source};
    const QString subfolder = QFileInfo(path).path();
    if (m_numbered.count(subfolder))
        m_writtenByOpenPass.insert(subfolder);
}

void UploadCopies::Sending(const QString& path)
{
    ++m_sending[path];
    const QString subfolder = QFileInfo(path).path();
    if (m_numbered.count(subfolder))
        ++m_sendingFrom[subfolder];
}

void UploadCopies::Sent(const QString& path)
{
    const auto sending = m_sending.find(path);
    if (sending == m_sending.end())
        return;
    // Uploads may share a copy: going from 2 to 1 keeps the path taken, and reaching 0 frees it.
    if (--sending->second <= 0)
        m_sending.erase(sending);
    const QString subfolder = QFileInfo(path).path();
    const auto from = m_sendingFrom.find(subfolder);
    if (from != m_sendingFrom.end() && --from->second <= 0) {
        m_sendingFrom.erase(from);
        emptyWhenIdle(subfolder);
    }
}

void UploadCopies::PassHandedOver()
{
    // The set is emptied before the loop; otherwise emptyWhenIdle would find each subfolder still
    // listed and leave it full.
    for (const QString& subfolder : std::exchange(m_writtenByOpenPass, {}))
        emptyWhenIdle(subfolder);
}

void UploadCopies::emptyWhenIdle(const QString& subfolder)
{
    // Copies the open pass wrote there may still be handed over.
    if (m_sendingFrom.count(subfolder) || m_writtenByOpenPass.count(subfolder))
        return;
    QDir folder(subfolder);
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        folder.remove(name);
}

void RemoveLeftoverCopies(const QString& folder)
{
    removeCopiesIn(folder);
    for (const QString& name : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks))
        if (isNumbered(name))
            removeCopiesIn(folder + QLatin1Char('/') + name);
}

} // namespace orrimo::daemon
