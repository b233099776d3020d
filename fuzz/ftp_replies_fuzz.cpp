// libFuzzer harness: what an FTP server sends on the control connection, made of any bytes and received in pieces cut
// anywhere, read by a session through one of its step machines: the reply reader (lines, multi-line replies, 1xx
// replies, the limits on a line and on a reply) and the reply parsers (227 ports, announced sizes, 257 paths, 213
// sizes). The last input byte chooses the machine (a full session's launcher, Logon alone, or an open-session
// command after a log-on fed before the pieces, then Logoff) and passive or active mode. Each run ends at most once.
//
// The session's control connection is a real one, to a listener of this process on a loopback address of its own
// (127.213.97.41, so that a data connection a 227 reply asks for meets no other program's server): open-session
// commands need a live connection. The server's side never reads; it is reset when the input is done, and the event
// loop is never run while the pieces are fed, so the session sees exactly the bytes and cuts given.
#include "ftp/ftp_command_socket.h"
#include "ftp/ftp_session.h"
#include "ftp/ftp_status.h"
#include "input_chunks.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const char* const kAddress = "127.213.97.41";
QTemporaryDir* gFolder = nullptr;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Counts the ends each run reports and starts what follows a log-on.
class Receiver : public FTPStatusClass
{
public:
    explicit Receiver(FTPSessionClass* session) { Session = session; }
    int ends = 0;
    std::function<void()> next; // started once, from inside the first end (as the programs chain commands)

    void Error_FTP(const QString&) override { ended(); }
    void Successful_FTP(const QString&) override { ended(); }
    void Progress_FTP(qint64) override {}
    void Response_FTP(const QString&) override {}
    void Status_FTP(const QString&) override {}

private:
    void ended()
    {
        ++ends;
        if (next) {
            const std::function<void()> start = std::move(next);
            next = nullptr;
            start();
        }
    }
};

Receiver& receiverOf(FTPSessionClass& session)
{
    return static_cast<Receiver&>(*session.FTPStatusInstance);
}

using Command = void (*)(FTPSessionClass&);

struct Choice
{
    bool open;     // an open-session command, run after a log-on
    Command start; // the launcher (for open: the command)
};

const Choice kChoices[] = {
    {false, [](FTPSessionClass& s) { s.StartPutFile(); }},
    {false, [](FTPSessionClass& s) { s.StartPutDir(); }},
    {false, [](FTPSessionClass& s) { s.StartGetFile(); }},
    {false, [](FTPSessionClass& s) { s.StartGetDir(); }},
    {false, [](FTPSessionClass& s) { s.StartGetDirList(); }},
    {false, [](FTPSessionClass& s) { s.StartDeleteFile(); }},
    {false, [](FTPSessionClass& s) { s.StartDeleteDir(); }},
    {false, [](FTPSessionClass& s) { s.StartRenameFile(); }},
    {false, [](FTPSessionClass& s) { s.Logon(); }},
    {true, [](FTPSessionClass& s) { s.ChangeDir(); }},
    {true, [](FTPSessionClass& s) { s.ChmodSingleFile(); }},
    {true, [](FTPSessionClass& s) { s.DeleteDir(); }},
    {true, [](FTPSessionClass& s) { s.DeleteSingleFile(); }},
    {true, [](FTPSessionClass& s) { s.GetDir(); }},
    {true, [](FTPSessionClass& s) { s.GetDirList(); }},
    {true, [](FTPSessionClass& s) { s.GetSingleFile(); }},
    {true, [](FTPSessionClass& s) { s.GetStatus(); }},
    {true, [](FTPSessionClass& s) { s.GetSystemInfo(); }},
    {true, [](FTPSessionClass& s) { s.GetWorkingDir(); }},
    {true, [](FTPSessionClass& s) { s.MakeDir(); }},
    {true, [](FTPSessionClass& s) { s.PutDir(); }},
    {true, [](FTPSessionClass& s) { s.PutSingleFile(); }},
    {true, [](FTPSessionClass& s) { s.RemoveDir(); }},
    {true, [](FTPSessionClass& s) { s.RenameSingleFile(); }},
    {true, [](FTPSessionClass& s) { s.ParentDir(); }},
    {true, [](FTPSessionClass& s) { s.AbortTransfer(); }},
    {true, [](FTPSessionClass& s) { s.SITECommand(QStringLiteral("CHMOD 644 cal.ics")); }},
    {true, [](FTPSessionClass& s) { s.DirectCommandLaunch(QStringLiteral("NOOP")); }},
    {true, [](FTPSessionClass& s) { s.RestartGetSingleFile(); }},
    {true, [](FTPSessionClass& s) { s.RestartPutSingleFile(); }},
};
constexpr size_t kChoiceCount = sizeof(kChoices) / sizeof(kChoices[0]);

// A listener on kAddress and a port of the system's choice; -1 when it cannot be made.
int listenOnce(int* port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, kAddress, &address.sin_addr);
    socklen_t length = sizeof(address);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

// Closes with a reset: no connection of the harness lingers in the system after its input.
void resetClose(int fd)
{
    if (fd < 0)
        return;
    const linger now{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof(now));
    ::close(fd);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    gFolder = new QTemporaryDir;
    QDir(gFolder->path()).mkpath(QStringLiteral("up/inner"));
    for (const char* name : {"cal.ics", "up/cal.ics", "up/inner/b.ics"}) {
        QFile file(gFolder->filePath(QString::fromLatin1(name)));
        if (file.open(QIODevice::WriteOnly))
            file.write("BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t last = data[size - 1];
    const Choice& choice = kChoices[(last & 0x7F) % kChoiceCount];
    const QList<QByteArray> pieces = CutIntoChunks(data, size - 1);

    int port = 0;
    const int listener = listenOnce(&port);
    if (listener < 0)
        return 0;
    int server = -1;
    {
        auto s = FTPSessionClass::Create(QStringLiteral("fuzz"),
                                         [](FTPSessionClass* session) { return std::make_unique<Receiver>(session); });
        s->SetLoginInfo(QString::fromLatin1(kAddress), QStringLiteral("user"), QStringLiteral("secret"));
        s->CommandPort = port;
        s->PassiveMode = (last & 0x80) == 0;
        s->SetLocalDirectoryPathName(gFolder->path() + "/");
        s->SetServerDirectoryPathName(QStringLiteral("/www/cal"));
        s->AddFileName(QStringLiteral("new.ics"));
        s->AddFileName(QStringLiteral("cal.ics"));
        s->ChmodMask = QStringLiteral("644");
        Receiver& receiver = receiverOf(*s);
        FTPSessionClass* raw = s.get();
        if (choice.open) {
            receiver.next = [raw, &choice] {
                // The command's own end, in its turn, closes the session as the programs do.
                receiverOf(*raw).next = [raw] { raw->Logoff(); };
                if (raw->GetFTPSessionType() == QLatin1String("Logon"))
                    choice.start(*raw);
            };
            s->Logon();
        } else {
            choice.start(*s);
        }
        // Up to the connection (loopback: at once; bounded all the same).
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 2000) {
            if (server < 0)
                server = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (server >= 0 && s->CommandSocket && s->CommandSocket->IsConnected())
                break;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        resetClose(listener);
        if (s->CommandSocket && s->CommandSocket->IsConnected()) {
            if (choice.open)
                s->receive("220 Ready\r\n331 Password\r\n230 Logged in\r\n");
            for (const QByteArray& piece : pieces) {
                if (!s->CommandSocket)
                    break;
                s->receive(piece);
            }
        }
        const int most = choice.open ? 3 : 1; // Logon, the command and Logoff, or the one run
        check(receiver.ends <= most);
        QCoreApplication::sendPostedEvents(); // the socket events the input caused (a refused data connection)
        check(receiver.ends <= most);
        // A run still waiting for the server ends here, so that the session goes with it.
        receiver.next = nullptr;
        s->EndFTPSession(QString());
    }
    resetClose(server);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
