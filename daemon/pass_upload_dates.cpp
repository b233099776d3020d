/*
 * Decides when a calendar's upload date may be stored while several passes overlap. Each pass
 * opens an account, adds uploads to it as they are handed over, held back or found already
 * delivered, and then ends its handing over. Each upload's answer is played into the accounts of
 * the passes it counts for, and a date that an account yields goes through one last check for
 * waiting uploads of the same copy. BeginPass must come first and EndPass after the last
 * hand-over, since an account is dropped only once its pass has ended and waits for nothing.
 */
#include "daemon/pass_upload_dates.h"

#include <algorithm>

namespace orrimo::daemon {

PassUploadDates::Pass PassUploadDates::BeginPass()
{
    // Numbers rise and the map is sorted by them, so walking the passes goes from oldest to
    // newest.
    m_passes[++m_lastPass];
    return m_lastPass;
}

PassUploadDates::PassAccount& PassUploadDates::handing(Pass pass, const QString& folder, const QString& file,
                                                       double copyTime, bool timeSettled,
                                                       const platform::FileIdentity& source)
{
    PassAccount& account = m_passes[pass];
    // The extra wait is added once per calendar, when the key is new. A calendar sent to two
    // servers thus holds three waits, and the third is answered by EndPass.
    if (!account.ended && account.handing.insert(Key{folder, file}).second)
        account.dates.Expect(folder, file, copyTime, timeSettled, source); // answered when the pass ends
    return account;
}

void PassUploadDates::count(Pass pass, const UploadState& upload)
{
    PassAccount& account =
        handing(pass, upload.folder, upload.file, upload.copyTime, upload.timeSettled, upload.source);
    account.dates.Expect(upload.folder, upload.file, upload.copyTime, upload.timeSettled, upload.source);
    // This counts real uploads across all calendars of the pass; the extra waits from handing are
    // not in it.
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
    m_waitingCopies[Key{folder, file}].push_back(source);
    // A newer upload takes over the remote file's entry, so the older one no longer finds its own
    // number there when it answers.
    m_lastWriter[remoteFile] = number;
    m_delivered.erase(remoteFile); // the server's copy is no longer known whole
    count(pass, upload);
    return number;
}

bool PassUploadDates::HeldBack(Pass pass, const QString& folder, const QString& file, const QString& remoteFile,
                               const platform::FileIdentity& source)
{
    const auto writer = m_lastWriter.find(remoteFile);
    if (writer != m_lastWriter.end()) {
        UploadState& upload = m_uploads.at(writer->second);
        // A source that does not exist matches nothing, not even another missing one.
        if (upload.folder == folder && upload.file == file && source.exists && upload.source == source) {
            upload.passes.push_back(pass);
            count(pass, upload);
            return true;
        }
    }
    // Either no upload waits for the remote file, or the last one carries another calendar or
    // copy, so the pass cannot rely on it.
    NotStarted(pass, folder, file);
    return false;
}

bool PassUploadDates::Delivered(Pass pass, const QString& folder, const QString& file, const QString& remoteFile,
                                const platform::FileIdentity& source)
{
    const auto found = m_delivered.find(remoteFile);
    if (found == m_delivered.end())
        return false;
    UploadState& upload = found->second;
    if (upload.folder != folder || upload.file != file || !source.exists || upload.source != source)
        return false;
    bool earlierWaits = false;
    // Passes already erased are skipped, and a pass does not count as earlier than itself.
    for (const Pass counted : upload.passes) {
        const auto account = m_passes.find(counted);
        earlierWaits =
            earlierWaits || (counted < pass && account != m_passes.end() && account->second.dates.Waits(folder, file));
    }
    if (!earlierWaits)
        return false;
    upload.passes.push_back(pass);
    // Counted as answered: the pass still hands over, so this settles nothing yet.
    PassAccount& account = handing(pass, folder, file, upload.copyTime, upload.timeSettled, upload.source);
    // The pass's waiting count is left alone here, because no later answer will come to lower it.
    account.dates.Expect(folder, file, upload.copyTime, upload.timeSettled, upload.source);
    account.dates.Answered(folder, file, true, 0);
    return true;
}

void PassUploadDates::NotStarted(Pass pass, const QString& folder, const QString& file)
{
    // There is no copy time to give, so 0 is passed and marked as not fit to store.
    handing(pass, folder, file, 0, false, {}).dates.NotAllStarted(folder, file);
}

void PassUploadDates::Failed(const QString& folder, const QString& file)
{
    for (auto& [number, account] : m_passes)
        account.dates.Failed(folder, file);
    // The account that yielded a kept date may be gone by now, so the failure is noted beside the
    // date as well.
    if (const auto kept = m_kept.find(Key{folder, file}); kept != m_kept.end())
        kept->second.failed = true;
}

bool PassUploadDates::sameCopyWaits(const Key& calendar, const platform::FileIdentity& source) const
{
    const auto copies = m_waitingCopies.constFind(calendar);
    return copies != m_waitingCopies.cend() && std::find(copies->begin(), copies->end(), source) != copies->end();
}

void PassUploadDates::forgetWaitingCopy(const UploadState& upload)
{
    const auto copies = m_waitingCopies.find(Key{upload.folder, upload.file});
    if (copies == m_waitingCopies.end())
        return;
    // One entry goes per upload: with two uploads of the same copy waiting, the first answer
    // leaves one equal entry, and the copy still counts as waiting.
    if (const auto copy = std::find(copies->begin(), copies->end(), upload.source); copy != copies->end())
        copies->erase(copy);
    if (copies->empty())
        m_waitingCopies.erase(copies);
}

std::optional<CalendarUploadsAnswered> PassUploadDates::giveOut(const Key& calendar,
                                                                const std::optional<CalendarUploadsAnswered>& date)
{
    if (!date)
        return std::nullopt;
    // A failed-upload date has no delivered file and so goes out at once; a copy time is held
    // while its copy is still on its way.
    if (date->delivered && sameCopyWaits(calendar, *date->delivered)) {
        // A newer date replaces the one kept before and starts without a failure.
        m_kept[calendar] = Kept{*date, false};
        return std::nullopt;
    }
    m_kept.erase(calendar); // an older date kept for the calendar no longer stands
    return date;
}

void PassUploadDates::forgetSettledDeliveries()
{
    for (auto it = m_delivered.begin(); it != m_delivered.end();) {
        bool kept = false;
        for (const Pass pass : it->second.passes)
            kept = kept || m_passes.count(pass) > 0;
        // erase returns the following entry, so the loop must not step on again itself.
        it = kept ? std::next(it) : m_delivered.erase(it);
    }
}

bool PassUploadDates::Awaits(const QString& folder, const QString& file) const
{
    for (const auto& [number, account] : m_passes)
        if (account.dates.Waits(folder, file))
            return true;
    return false;
}

std::vector<PassUploadDates::Settled> PassUploadDates::EndPass(Pass pass, double failedDate)
{
    std::vector<Settled> settled;
    const auto it = m_passes.find(pass);
    if (it == m_passes.end())
        return settled;
    PassAccount& account = it->second;
    account.ended = true;
    // The set is emptied as it is taken, so each extra wait is answered once. It is answered as a
    // success, which adds no failure of its own; failedDate matters only if a real upload failed.
    for (const Key& calendar : std::exchange(account.handing, {}))
        if (const auto date =
                giveOut(calendar, account.dates.Answered(calendar.first, calendar.second, true, failedDate)))
            settled.push_back(Settled{calendar.first, calendar.second, *date});
    // With uploads still waiting the account stays, and the last answer removes it.
    if (account.waiting == 0) {
        m_passes.erase(it);
        forgetSettledDeliveries();
    }
    return settled;
}

PassUploadDates::Answer PassUploadDates::Answered(Upload number, End end, double failedDate)
{
    Answer answer;
    const auto found = m_uploads.find(number);
    if (found == m_uploads.end())
        return answer;
    const UploadState upload = std::move(found->second);
    m_uploads.erase(found);
    // This must come before giveOut: otherwise the upload would count as still waiting for its own
    // copy, and its date would be held back.
    forgetWaitingCopy(upload);
    if (const auto writer = m_lastWriter.find(upload.remoteFile);
        writer != m_lastWriter.end() && writer->second == number) {
        m_lastWriter.erase(writer);
        if (end == End::Succeeded)
            m_delivered[upload.remoteFile] = upload;
    }
    // The failure is spread before the accounts are answered, so that an account settled below
    // already knows of it.
    if (end == End::Failed)
        Failed(upload.folder, upload.file);
    const Key calendar{upload.folder, upload.file};
    bool passErased = false;
    for (const Pass pass : upload.passes) {
        const auto it = m_passes.find(pass);
        if (it == m_passes.end())
            continue;
        PassAccount& account = it->second;
        const std::optional<CalendarUploadsAnswered> settled =
            giveOut(calendar, end == End::Dropped ? account.dates.Dropped(upload.folder, upload.file, failedDate)
                                                  : account.dates.Answered(upload.folder, upload.file,
                                                                           end == End::Succeeded, failedDate));
        if (settled)
            answer.date = settled; // passes come oldest first: the newest one's date stands
        // An account that reaches zero before its pass has ended stays, since more uploads may
        // follow; EndPass then erases it.
        if (account.waiting > 0 && --account.waiting == 0) {
            answer.passAnswered = true;
            if (account.ended) {
                m_passes.erase(it);
                passErased = true;
            }
        }
    }
    // A date kept for this upload's copy is given once no upload of that copy waits any more.
    if (const auto kept = m_kept.find(calendar);
        kept != m_kept.end() && !sameCopyWaits(calendar, *kept->second.date.delivered)) {
        // A date settled by this very answer wins over the kept one, which is dropped in either
        // case.
        if (!answer.date)
            answer.date = kept->second.failed ? CalendarUploadsAnswered{failedDate, std::nullopt} : kept->second.date;
        m_kept.erase(kept);
    }
    // Deliveries are remembered only for passes still kept, so they are looked through again when
    // one has gone.
    if (passErased)
        forgetSettledDeliveries();
    return answer;
}

} // namespace orrimo::daemon
