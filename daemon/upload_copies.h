#pragma once
// Where the daemon writes its upload copies: in its own folder, under the upload name + ".ics" that the server gets.
//
// A copy an upload sends is that upload's own until it has answered (or was dropped): no later pass replaces it
// before the upload has read it. A pass that must write a copy whose name an upload in flight still sends from the
// daemon's folder writes it into the first numbered subfolder ("1", "2", ...) from which no upload in flight sends a
// copy of that name; such a subfolder is emptied (its copies removed) once the uploads that send from it have all
// answered and the pass that wrote into it has handed over its uploads, so that copies never pile up there; a later
// pass that finds its calendar's copy gone makes it afresh. Within one pass, rows with the
// same upload name still share one copy: the uploads in flight do not change while a pass makes its copies, so
// each of them is written to the same place, the last one made standing for all.
//
// A pass takes a copy again, rather than copying the calendar afresh, only when it is known to hold the calendar's
// file as it is now: the last copy of its name written in this run, made from a file of the same identity (device,
// inode, size, time and inode change time: a file rewritten in place with its old time put back is another file),
// or the copy that calendars of the same upload name share in that pass. A copy found on disk and not written by this
// run (a daemon killed, or ended, since) is never taken for one: at start-up none is in flight, and every copy left in
// the daemon's folder is removed.
#include "platform/files/file_times.h"

#include <QString>
#include <map>
#include <set>

namespace orrimo::daemon {

class UploadCopies
{
public:
    // The path of the last copy named `fileName` written in this run (into the daemon's folder or one of its
    // subfolders), when it was made from the file `source` (the calendar's file as it is now); empty otherwise.
    QString CopyOf(const QString& fileName, const platform::FileIdentity& source) const;

    // The folder a new copy named `fileName` goes into, created (mode 0700) when missing; empty, with `error` set,
    // when it cannot be made.
    QString FolderForNew(const QString& folder, const QString& fileName, QString* error);

    // A copy named `fileName` was written at `path`, made from the file `source`.
    void Written(const QString& fileName, const QString& path, const platform::FileIdentity& source);

    // An upload handed over sends the copy at `path`; Sent: that upload answered or was dropped.
    void Sending(const QString& path);
    void Sent(const QString& path);

    // The pass has handed over every upload it starts: the numbered subfolders it wrote copies into and from which
    // no upload sends are emptied.
    void PassHandedOver();

private:
    void emptyWhenIdle(const QString& subfolder);

    struct Copy
    {
        QString path;
        platform::FileIdentity source; // the file it was made from
    };

    std::map<QString, Copy> m_latest;      // upload file name -> its last copy
    std::map<QString, int> m_sending;      // copy path -> uploads in flight that send it
    std::map<QString, int> m_sendingFrom;  // numbered subfolder -> uploads in flight that send from it
    std::set<QString> m_numbered;          // the numbered subfolders handed out
    std::set<QString> m_writtenByOpenPass; // numbered subfolders the pass still handing over wrote into
};

// Removes the upload copies, and the temporary files of copies cut short, that an earlier run left in the daemon's
// folder `folder` and its numbered subfolders; the daemon's other files there stay. Run at start-up, once the
// daemon's lock is held: no upload sends any of them.
void RemoveLeftoverCopies(const QString& folder);

} // namespace orrimo::daemon
