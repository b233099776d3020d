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
#include <QString>
#include <map>
#include <set>

namespace orrimo::daemon {

class UploadCopies
{
public:
    // The path of the last copy named `fileName` written (into `folder` or one of its subfolders); before any, that
    // name in `folder`.
    QString Latest(const QString& folder, const QString& fileName) const;

    // The folder a new copy named `fileName` goes into, created (mode 0700) when missing; empty, with `error` set,
    // when it cannot be made.
    QString FolderForNew(const QString& folder, const QString& fileName, QString* error);

    // A copy named `fileName` was written at `path`.
    void Written(const QString& fileName, const QString& path);

    // An upload handed over sends the copy at `path`; Sent: that upload answered or was dropped.
    void Sending(const QString& path);
    void Sent(const QString& path);

    // The pass has handed over every upload it starts: the numbered subfolders it wrote copies into and from which
    // no upload sends are emptied.
    void PassHandedOver();

private:
    void emptyWhenIdle(const QString& subfolder);

    std::map<QString, QString> m_latest;   // upload file name -> path of its last copy
    std::map<QString, int> m_sending;      // copy path -> uploads in flight that send it
    std::map<QString, int> m_sendingFrom;  // numbered subfolder -> uploads in flight that send from it
    std::set<QString> m_numbered;          // the numbered subfolders handed out
    std::set<QString> m_writtenByOpenPass; // numbered subfolders the pass still handing over wrote into
};

} // namespace orrimo::daemon
