/*
 * Prepares altered copies of the machine's passwd, shadow, group and pam.d in a temporary folder,
 * for a server's mount namespace to show in place of the originals. The constructor does all of it
 * through setUp(), whose returned reason becomes m_error, so isReady() has to be checked before
 * anything else is used. makeFolder() depends on the user ids chosen there, and binds() on the
 * files written there. The temporary folder goes away with the object, so an account has to
 * outlive the servers that mount its copies.
 */
#include "bench/support/ftp_bench_account.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <algorithm>
#include <grp.h>
#include <iterator>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace benchsupport {

namespace {

// crypt(3) SHA-512 of each user's password, as `openssl passwd -6 -salt orrimobench <password>` gives it.
constexpr const char* kPasswordHashes[FtpBenchAccount::kUsers] = {
    "$6$orrimobench$eP/aeVCogcf1.SPgBlg/kihqVrJybswLobju5Xnxcl8jBnkMBXHyhMPLdkAtPCxLPfATCKwNv230pX56Ed/b.0",
    "$6$orrimobench$N6i34pViWChQA78W47hoOzP3ZeBBsRRM77zudBiWRxKUIEn2FBphyVMccp9UJ8R.dQK8b1QmFih86KZgqXME10",
    "$6$orrimobench$zFInC9SmVtF5pMsoAVzPV4gElFNxbnsjb0SaUZQ52.kd6/oOuDjs6plf40Wu28Kfkqg.HHxyw0xs6jVSzGufm1",
};

// pure-ftpd's unprivileged user (its privilege separation), added when the machine has none.
constexpr const char* kPureFtpdUser = "_pure-ftpd";

// The lines of `text` that do not define `name` (the first field).
QByteArray without(const QByteArray& text, const QByteArray& name)
{
    // The colon is part of the match, so dropping "orrbench" leaves a line of "orrbench2" alone.
    // Blank lines go too and each kept line ends in a newline, so the caller can append its own
    // entry directly.
    QByteArray kept;
    for (const QByteArray& line : text.split('\n'))
        if (!line.isEmpty() && !line.startsWith(name + ':'))
            kept += line + '\n';
    return kept;
}

QByteArray readAll(const QString& path, bool* ok)
{
    // An unreadable file and an empty one both give empty bytes; `ok` is what tells them apart.
    QFile f(path);
    *ok = f.open(QIODevice::ReadOnly);
    return *ok ? f.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes, QFile::Permissions permissions)
{
    // The mode is set explicitly after the write, so the process's umask does not decide who can
    // read the file.
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() &&
           f.setPermissions(permissions);
}

// The first id from `from` up that names no user and no group on the machine.
uid_t freeId(uid_t from)
{
    // The number must be free as a user and as a group, because each account uses one number for
    // both. 0 can stand for "none found" since it is root's id and the search starts above it.
    for (uid_t id = from; id < from + 10000; ++id)
        if (!::getpwuid(id) && !::getgrgid(gid_t(id)))
            return id;
    return 0;
}

// Copies the folder `from` (files, links and subfolders) to `to`.
bool copyFolder(const QString& from, const QString& to)
{
    // The part of each path after `from` is put behind `to`: with `from` "/etc/pam.d", the file
    // "/etc/pam.d/sshd" leaves "/sshd". The first entry that cannot be copied ends the work with
    // false and leaves what was copied so far.
    if (!QDir().mkpath(to))
        return false;
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString target = to + path.mid(from.size());
        // Links are tested first, because isDir() also answers true for a link to a folder.
        // symLinkTarget() gives an absolute path, so a link to a neighbour in /etc/pam.d still
        // names /etc/pam.d, which inside the namespace is the copy.
        if (info.isSymLink()) {
            if (!QFile::link(info.symLinkTarget(), target))
                return false;
        } else if (info.isDir()) {
            if (!QDir().mkpath(target))
                return false;
        } else if (!QFile::copy(path, target)) {
            return false;
        }
    }
    return true;
}

} // namespace

QString FtpBenchAccount::user(int index)
{
    return index == 0 ? QStringLiteral("orrbench") : QStringLiteral("orrbench%1").arg(index + 1);
}

QString FtpBenchAccount::password(int index)
{
    return index == 0 ? QStringLiteral("bench-secret") : QStringLiteral("bench-secret%1").arg(index + 1);
}

QString FtpBenchAccount::home(int index) const
{
    return m_dir.filePath(QStringLiteral("home/") + user(index));
}

FtpBenchAccount::FtpBenchAccount() : m_dir(QDir::tempPath() + QStringLiteral("/orrimo-ftp-account-XXXXXX"))
{
    m_error = setUp();
}

QString FtpBenchAccount::setUp()
{
    const auto fail = [](const QString& why) { return why; };
    if (!m_dir.isValid())
        return fail(QStringLiteral("no temporary folder for the account"));
    if (::geteuid() != 0)
        return fail(QStringLiteral("the forking servers and their account's namespace need root"));
    // The servers' unprivileged processes must reach the home folder through it.
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                            QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    // The machine does not know the ids handed out here, so each search has to start above the
    // last one found or it would return the same id again. With none taken, the users get 64100,
    // 64101 and 64102, and pure-ftpd's user 64103.
    uid_t next = 64100;
    for (uid_t& uid : m_uids) {
        uid = freeId(next);
        next = uid + 1;
    }
    const uid_t pureUid = freeId(next);
    // A 0 from freeId() would make a benchmark user root, so it is caught before any entry is
    // written.
    if (pureUid == 0 || std::find(std::begin(m_uids), std::end(m_uids), 0u) != std::end(m_uids))
        return fail(QStringLiteral("no free user id for the account"));
    const QString etc = m_dir.filePath(QStringLiteral("etc"));
    for (const QString& folder : {etc, emptyFolder()})
        if (!QDir().mkpath(folder))
            return fail(QStringLiteral("cannot make ") + folder);
    for (int i = 0; i < kUsers; ++i)
        if (!QDir().mkpath(home(i)))
            return fail(QStringLiteral("cannot make ") + home(i));
    bool ok = true;
    // readAll() overwrites `read` on each call, so `ok` gathers the three results.
    bool read = false;
    QByteArray passwd = readAll(QStringLiteral("/etc/passwd"), &read);
    ok = ok && read;
    QByteArray shadow = readAll(QStringLiteral("/etc/shadow"), &read);
    ok = ok && read;
    QByteArray group = readAll(QStringLiteral("/etc/group"), &read);
    ok = ok && read;
    if (!ok)
        return fail(QStringLiteral("cannot read the machine's passwd, shadow or group"));
    // An entry of the same name is removed first, as a lookup takes the first match. The "x" in
    // passwd sends the password check to shadow, where the hash is. User 0 becomes
    // "orrbench:x:64100:64100:..." if 64100 was free.
    for (int i = 0; i < kUsers; ++i) {
        const QByteArray name = user(i).toUtf8();
        const QByteArray id = QByteArray::number(m_uids[i]);
        passwd = without(passwd, name) + name + ":x:" + id + ':' + id +
                 ":Orrimo benchmark:" + QFile::encodeName(home(i)) + ":/bin/sh\n";
        shadow = without(shadow, name) + name + ':' + kPasswordHashes[i] + ":19000:0:99999:7:::\n";
        group = without(group, name) + name + ":x:" + id + ":\n";
    }
    // When the machine has this user, its lines are already in the copies and pureUid stays
    // unused. The "!" added to shadow matches no password, so nobody can log on as this user.
    if (!::getpwnam(kPureFtpdUser)) {
        const QByteArray pure = QByteArray::number(pureUid);
        passwd += QByteArray(kPureFtpdUser) + ":x:" + pure + ':' + pure + "::/nonexistent:/usr/sbin/nologin\n";
        shadow += QByteArray(kPureFtpdUser) + ":!:19000::::::\n";
        group += QByteArray(kPureFtpdUser) + ":x:" + pure + ":\n";
    }
    const auto readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    // passwd and group stay readable to all because processes that gave up root still look up
    // names in them; shadow is for root alone.
    ok = writeAll(etc + QStringLiteral("/passwd"), passwd, readable) &&
         writeAll(etc + QStringLiteral("/shadow"), shadow, QFile::ReadOwner | QFile::WriteOwner) &&
         writeAll(etc + QStringLiteral("/group"), group, readable);
    // PAM as the machine has it, with a service of the benchmark's own for each server that asks PAM.
    const QString pam = etc + QStringLiteral("/pam.d");
    ok = ok && copyFolder(QStringLiteral("/etc/pam.d"), pam);
    for (const QString& service : {QStringLiteral("vsftpd"), QStringLiteral("proftpd")}) {
        const QString path = pam + QLatin1Char('/') + service;
        // The old service file is removed rather than overwritten: if it was copied as a link,
        // writing to it would change the link's target on the machine itself.
        ok = ok && (!QFile::exists(path) || QFile::remove(path)) &&
             writeAll(path, "auth required pam_unix.so\naccount required pam_unix.so\nsession required pam_unix.so\n",
                      readable);
    }
    if (!ok)
        return fail(QStringLiteral("cannot write the account's copies of passwd, shadow, group and pam.d"));
    return {};
}

bool FtpBenchAccount::makeFolder(const QString& relative, int index) const
{
    // The walk starts at the deepest folder and stops before the home folder, which has to stay
    // root's. For "a/b" it changes the owner of "a/b", then of "a".
    const QString path = home(index) + QLatin1Char('/') + relative;
    if (!QDir().mkpath(path))
        return false;
    // Each folder from the home folder down belongs to the user.
    for (QString p = path; p.size() > home(index).size(); p = QFileInfo(p).path())
        if (::chown(QFile::encodeName(p).constData(), m_uids[index], gid_t(m_uids[index])) != 0)
            return false;
    return true;
}

QString FtpBenchAccount::workFolder(const QString& name) const
{
    const QString path = m_dir.filePath(QStringLiteral("work/") + name);
    QDir().mkpath(path);
    return path;
}

std::vector<BindMount> FtpBenchAccount::binds() const
{
    // Each pair is the copy, then the path it covers. The files belong together: a name found in
    // one copy needs its entry in the others.
    const QString etc = m_dir.filePath(QStringLiteral("etc"));
    return {
        {etc + QStringLiteral("/passwd"), QStringLiteral("/etc/passwd")},
        {etc + QStringLiteral("/shadow"), QStringLiteral("/etc/shadow")},
        {etc + QStringLiteral("/group"), QStringLiteral("/etc/group")},
        {etc + QStringLiteral("/pam.d"), QStringLiteral("/etc/pam.d")},
    };
}

} // namespace benchsupport
