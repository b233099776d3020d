#include "daemon/pass_upload_dates.h"

namespace orrimo::daemon {

PassUploadDates::Pass PassUploadDates::BeginPass()
{
    m_passes[++m_lastPass];
    return m_lastPass;
}

void PassUploadDates::count(Pass pass, const UploadState& upload)
{
    PassAccount& account = m_passes[pass];
    account.dates.Expect(upload.folder, upload.file, upload.copyTime, upload.timeSettled, upload.source);
    ++account.waiting;
}

PassUploadDates::Upload PassUploadDates::Started(Pass pass, const QString& folder, const QString& file,
                                                 const QString& remoteFile, double copyTime, bool timeSettled,
                                                 const platform::FileIdentity& source)
{
    const Upload number = ++m_lastUpload;
    UploadState& upload = m_uploads[number];
    upload.folder = folder;
    upload.file = file;
    upload.remoteFile = remoteFile;
    upload.copyTime = copyTime;
    upload.timeSettled = timeSettled;
    upload.source = source;
    upload.passes = {pass};
    m_lastWriter[remoteFile] = number;
    count(pass, upload);
    return number;
}

bool PassUploadDates::HeldBack(Pass pass, const QString& folder, const QString& file, const QString& remoteFile,
                               const platform::FileIdentity& source)
{
    const auto writer = m_lastWriter.find(remoteFile);
    if (writer != m_lastWriter.end()) {
        UploadState& upload = m_uploads.at(writer->second);
        if (upload.folder == folder && upload.file == file && source.exists && upload.source == source) {
            upload.passes.push_back(pass);
            count(pass, upload);
            return true;
        }
    }
    NotStarted(pass, folder, file);
    return false;
}

void PassUploadDates::NotStarted(Pass pass, const QString& folder, const QString& file)
{
    m_passes[pass].dates.NotAllStarted(folder, file);
}

void PassUploadDates::Failed(const QString& folder, const QString& file)
{
    for (auto& [number, account] : m_passes)
        account.dates.Failed(folder, file);
}

bool PassUploadDates::Awaits(const QString& folder, const QString& file) const
{
    for (const auto& [number, account] : m_passes)
        if (account.dates.Waits(folder, file))
            return true;
    return false;
}

void PassUploadDates::EndPass(Pass pass)
{
    const auto it = m_passes.find(pass);
    if (it == m_passes.end())
        return;
    it->second.ended = true;
    if (it->second.waiting == 0)
        m_passes.erase(it);
}

PassUploadDates::Answer PassUploadDates::Answered(Upload number, End end, double failedDate)
{
    Answer answer;
    const auto found = m_uploads.find(number);
    if (found == m_uploads.end())
        return answer;
    const UploadState upload = std::move(found->second);
    m_uploads.erase(found);
    if (const auto writer = m_lastWriter.find(upload.remoteFile);
        writer != m_lastWriter.end() && writer->second == number)
        m_lastWriter.erase(writer);
    if (end == End::Failed)
        Failed(upload.folder, upload.file);
    for (const Pass pass : upload.passes) {
        const auto it = m_passes.find(pass);
        if (it == m_passes.end())
            continue;
        PassAccount& account = it->second;
        const std::optional<CalendarUploadsAnswered> settled =
            end == End::Dropped ? account.dates.Dropped(upload.folder, upload.file, failedDate)
                                : account.dates.Answered(upload.folder, upload.file, end == End::Succeeded, failedDate);
        if (settled)
            answer.date = settled; // passes come oldest first: the newest one's date stands
        if (account.waiting > 0 && --account.waiting == 0) {
            answer.passAnswered = true;
            if (account.ended)
                m_passes.erase(it);
        }
    }
    return answer;
}

} // namespace orrimo::daemon
