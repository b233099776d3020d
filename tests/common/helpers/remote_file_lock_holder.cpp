// Another of the user's programs, for the tests: it takes the lock of one remote file as the window and the daemon
// do (common/remote_file_lock.h), for an upload configured with the server, user, server folder and file name given,
// and holds it until its standard input closes. It says on its standard output what came of the try, in one line:
// "taken", "held elsewhere" or "failed: <reason>"; it then holds the lock, or ends at once with status 1.
//
// Usage: remote_file_lock_holder <server> <user> <server folder> <file name>
#include "common/remote_file_lock.h"
#include "ftp/ftp_session.h"

#include <QCoreApplication>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fputs("usage: remote_file_lock_holder <server> <user> <server folder> <file name>\n", stderr);
        return 2;
    }
    auto upload = FTPSessionClass::Create();
    upload->SetLoginInfo(args[1], args[2], QString());
    upload->SetServerDirectoryPathName(args[3]);
    upload->AddFileName(args[4]);
    const RemoteFileLockTry lock = TryRemoteFileLock(UploadRemoteFileKey(*upload));
    switch (lock.outcome) {
    case RemoteFileLockTry::Outcome::Taken:
        std::puts("taken");
        break;
    case RemoteFileLockTry::Outcome::HeldElsewhere:
        std::puts("held elsewhere");
        break;
    case RemoteFileLockTry::Outcome::Failed:
        std::printf("failed: %s\n", lock.error.toUtf8().constData());
        break;
    }
    std::fflush(stdout);
    if (!lock.hold)
        return 1;
    char buffer[256];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    return 0;
}
