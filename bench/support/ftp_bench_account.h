#pragma once
// A local account for the forking FTP servers the benchmarks run (forking_ftp_server.h), made in a temporary folder
// of its own and never on the machine: copies of /etc/passwd, /etc/shadow and /etc/group with the benchmark's user
// added (a password checked as any other, by PAM's pam_unix or by the shadow file), a copy of /etc/pam.d with
// "vsftpd" and "proftpd" services that check it with pam_unix, and the user's home folder. The servers run in a
// mount namespace where these copies are bound over the originals (binds()).
#include "bench/support/private_mounts_process.h"

#include <QString>
#include <QTemporaryDir>
#include <sys/types.h>
#include <vector>

namespace benchsupport {

class FtpBenchAccount
{
public:
    FtpBenchAccount();
    FtpBenchAccount(const FtpBenchAccount&) = delete;
    FtpBenchAccount& operator=(const FtpBenchAccount&) = delete;

    bool isReady() const { return m_error.isEmpty(); }
    QString errorText() const { return m_error; }

    QString user() const { return QStringLiteral("orrbench"); }
    QString password() const { return QStringLiteral("bench-secret"); }
    // The user's home folder (no trailing "/"): owned by root and not writable by the user, so that a server may
    // lock the user into it; the folders the uploads go to are made in it with makeFolder.
    QString home() const { return m_dir.filePath(QStringLiteral("home")); }
    // Makes the folder `relative` (and its parents) below home(), owned by the user; false when it cannot.
    bool makeFolder(const QString& relative) const;
    // A folder of the benchmark's own for a server's configuration and log (made on demand, owned by root).
    QString workFolder(const QString& name) const;
    // An empty folder owned by root, for a server that needs one to lock its unprivileged processes into.
    QString emptyFolder() const { return m_dir.filePath(QStringLiteral("empty")); }

    // The copies bound over the machine's files in a server's namespace.
    std::vector<BindMount> binds() const;

private:
    // Makes the folder's copies and the home folder; the reason when it cannot.
    QString setUp();

    QTemporaryDir m_dir;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    QString m_error;
};

} // namespace benchsupport
