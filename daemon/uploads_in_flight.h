#pragma once
// The daemon's FTP uploads from their hand-over to the session queue until their result, across passes: a pass
// may start while uploads of earlier passes still run or wait in the queue.
//
//   - the count in flight (Globals::fichierencours), which the quit waits for;
//   - the upload copies they send (Globals::uploadCopies), which no later pass replaces before their answers;
//   - the remote files being written (Globals::remoteWrites): a pass starts no upload of a remote file that an
//     earlier pass is still writing, so two uploads never write one file at once and mix their bytes;
//   - the calendars' upload dates (Globals::uploadWaits): a calendar's date is set only once every upload of it has
//     answered, so that a daemon ended at any moment never leaves a date that claims an upload not done;
//   - each pass's uploads without a result, so that the dates are saved when a pass's last result arrives.
#include "daemon/daemon_globals.h"

#include <QString>
#include <memory>
#include <optional>
#include <set>

class FTPSessionClass;

namespace orrimo::daemon {

// The uploads one pass handed over: how many have not answered yet, and the calendars of those that have. An upload
// may answer while the pass still runs (one dropped or failed as its session was about to start): its result has
// settled its calendar's date, which the pass's date step then leaves alone.
struct PassUploads
{
    int waiting = 0;
    std::set<int> answered;
};

// What the pass records for one upload when it hands it over; the session's receiver keeps it.
struct UploadRecord
{
    int calendar = -1;
    QString folder; // the calendar's folder path and file name then
    QString file;
    QString remoteFile;                // the remote file it writes (UploadRemoteFileKey)
    QString copyPath;                  // the upload copy it sends, which no pass replaces until its answer
    std::shared_ptr<PassUploads> pass; // its pass
    bool awaited = false;              // handed over through ExpectUploadResult
};

// Hands one upload of calendar `record.calendar` over to the bookkeeping above, before its session starts: one
// more in flight, its remote file written, its pass waiting, the calendar's date waiting for it (its copy made from
// `source`, the file at `copyTime`, a time that may be stored when `timeSettled`). The session's daemon receiver gets
// the record.
void ExpectUploadResult(Globals& g, FTPSessionClass& session, UploadRecord record, double copyTime, bool timeSettled,
                        const platform::FileIdentity& source);

struct UploadAnswer
{
    std::optional<double> date; // the calendar's upload date, when this was its last upload waiting
    // With that date, when every upload of the calendar succeeded: the file their copy was made from.
    std::optional<platform::FileIdentity> delivered;
    bool passAnswered = false; // this was the last upload of its pass still waiting
};

// One result of an upload handed over as above: its remote file is no longer written by it, and the answer says
// what follows for its calendar's date and its pass. Does not touch the count in flight.
UploadAnswer SettleUpload(Globals& g, const UploadRecord& record, bool ok);

// The same for an upload dropped before it started: it delivered nothing, so its calendar keeps its date (and stays
// due), unless another upload of it failed.
UploadAnswer SettleDroppedUpload(Globals& g, const UploadRecord& record);

} // namespace orrimo::daemon
