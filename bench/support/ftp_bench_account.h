#pragma once
// A local account for the forking FTP servers the benchmarks run (forking_ftp_server.h), made in a temporary folder
// of its own and never on the machine: copies of /etc/passwd, /etc/shadow and /etc/group with the benchmark's users
// added (orrbench, orrbench2 and orrbench3, each with a password of its own checked as any other, by PAM's pam_unix
// or by the shadow file, a user id of its own and a home folder of its own), a copy of /etc/pam.d with "vsftpd" and
// "proftpd" services that check them with pam_unix. The servers run in a mount namespace where these copies are bound
// over the originals (binds()). Several users let a pass publish to one server under several accounts, as
// configurations with different users on one server do.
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

    static constexpr int kUsers = 3;
    // User `index` (0 to kUsers - 1): "orrbench", "orrbench2", "orrbench3", passwords "bench-secret",
    // "bench-secret2", "bench-secret3".
    static QString user(int index = 0);
    static QString password(int index = 0);
    // A password that no user has.
    static QString wrongPassword() { return QStringLiteral("not-the-password"); }
    // The user's home folder (no trailing "/"): owned by root and not writable by the user, so that a server may
    // lock the user into it; the folders the uploads go to are made in it with makeFolder.
    QString home(int index = 0) const;
    // Makes the folder `relative` (and its parents) below the user's home, owned by the user; false when it cannot.
    bool makeFolder(const QString& relative, int index = 0) const;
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
    uid_t m_uids[kUsers] = {}; // each user's group id is its user id
    QString m_error;
};

} // namespace benchsupport
