#pragma once
// Where the daemon writes its upload copies: in its own folder, under the upload name + ".ics" that the server gets.
//
// A copy an upload sends is that upload's own until it has answered (or was dropped): no later pass replaces it
// before the upload has read it. A pass that must write a copy whose name an upload in flight still sends from the
// daemon's folder writes it into the first numbered subfolder ("1", "2", ...) from which no upload in flight sends a
// copy of that name; such a subfolder is free again once its uploads have answered. Within one pass, rows with the
// same upload name still share one copy: the uploads in flight do not change while a pass makes its copies, so
// each of them is written to the same place, the last one made standing for all.
#include <QString>
#include <map>

namespace orrimo::daemon {

class UploadCopies
{
public:
    // The path of the last copy named `fileName` written (into `folder` or one of its subfolders); before any, that
    // name in `folder`.
    QString Latest(const QString& folder, const QString& fileName) const;

    // The folder a new copy named `fileName` goes into, created (mode 0700) when missing; empty, with `error` set,
    // when it cannot be made.
    QString FolderForNew(const QString& folder, const QString& fileName, QString* error) const;

    // A copy named `fileName` was written at `path`.
    void Written(const QString& fileName, const QString& path);

    // An upload handed over sends the copy at `path`; Sent: that upload answered or was dropped.
    void Sending(const QString& path);
    void Sent(const QString& path);

private:
    std::map<QString, QString> m_latest; // upload file name -> path of its last copy
    std::map<QString, int> m_sending;    // copy path -> uploads in flight that send it
};

} // namespace orrimo::daemon
