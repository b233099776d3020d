#pragma once
// A real FTP server on loopback for tests: Debian's pyftpdlib (tests/support/ftp_server.py) run with
// /usr/bin/python3 on 127.0.0.1 and a free port (or a given loopback address and port), with a user, a password and a
// temporary home folder. Started by the constructor (check isRunning(), and errorText() for why it did not start: the
// server's own words), stopped by the destructor. A given port that another run of the tests holds is waited for
// (support/address_patience.h).
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace testsupport {

class FtpTestServer
{
public:
    struct Options
    {
        QString user = "tester";
        QString password = "secret";
        QString encoding = "utf8";        // Python codec name: "utf8", "latin-1", "cp1252", "mac-roman"
        bool microsoft = false;           // "Microsoft FTP Service" greeting and DOS listings
        QMap<QString, QString> overrides; // command -> reply line sent instead of handling it
        QMap<QString, double> delays;     // command -> seconds the server waits before handling it
        bool holdData = false;            // outgoing data connections get 226 but are never closed
        bool hostileNames = false;        // every listing gets lines with hostile names
        bool merge150And226 = false;      // 125/150 sent with the following reply in one packet
        bool acceptBefore150 = false;     // a transfer's 150 waits until the server has taken its data connection
        int maxSessionsPerClient = 0;     // > 0: control connections past this many from one address get 421
        QString refusal;                  // the reply line of such a refusal, when not pyftpdlib's own
        bool resetRefused = false;        // a refused connection is reset after its reply, not closed in order
        bool refuseAtUser = false;        // such a connection is greeted, and its USER answered with the refusal
        double placeReleaseDelay = 0;     // seconds a session's place still counts toward the limit after its end
        bool refuseOnceAfterEnd = false;  // the first connection after a session ended is refused (as above), once
        QMap<QString, QString> moreUsers; // further users (name -> password) with the same home folder
        double authFailedDelay = -1;      // seconds before a refused PASS is answered; -1: pyftpdlib's 3 s
        QString authFailedText;           // the words after "530 " of a refused PASS; empty: pyftpdlib's own
        // > 0: the PASS of a user with this many sessions logged on (a closed one counted for placeReleaseDelay) is
        // answered with userRefusal, in which "%d" stands for this number.
        int maxSessionsPerUser = 0;
        QString userRefusal;
        int uploadBytesPerSecond = 0;     // > 0: each upload's data is taken no faster than this
        QString host = "127.0.0.1";       // listening address (another loopback address lets tests use port 21)
        int port = 0;                     // 0: a free port; 21 needs root
        // A connection past maxSessionsPerClient is greeted, its USER answered 331 and its PASS with the refusal.
        bool refuseAtPass = false;
        // Every connection is greeted, and a PASS is answered with the refusal while its address has
        // maxSessionsPerClient other connections (counting a closed one for placeReleaseDelay).
        bool countAtPass = false;
        // Such a refusal goes only right after a session's 221 to QUIT (at once while no session is in).
        bool holdRefusalsUntilQuit = false;
        // While a client's sessions fill maxSessionsPerClient the server does not listen: connections are refused.
        bool closeListenerWhileFull = false;
        // These control connections (counted from 1) are never greeted.
        QList<int> holdGreetingOf;
        // User name -> the reply line its USER gets instead of being handled.
        QMap<QString, QString> userReplies;
        // The "226" that ends an upload (its file written whole) waits until the file holdStoreReplyUntil exists, or
        // for storeReplyDelay seconds, whichever is set and comes first; meanwhile the server serves other sessions.
        QString holdStoreReplyUntil;
        double storeReplyDelay = 0;
        // While the file pauseUploadsWhile exists, an upload that has written pauseUploadAfter bytes of its file
        // (flushed to disk) takes nothing more from its data connection, until that file is removed: a rewrite
        // frozen half-way.
        QString pauseUploadsWhile;
        qint64 pauseUploadAfter = 0;
    };

    FtpTestServer();
    explicit FtpTestServer(const Options& options);
    ~FtpTestServer();
    FtpTestServer(const FtpTestServer&) = delete;
    FtpTestServer& operator=(const FtpTestServer&) = delete;

    bool isRunning() const { return m_port > 0; }
    int port() const { return m_port; }
    QString host() const { return m_options.host; }
    QString user() const { return m_options.user; }
    QString password() const { return m_options.password; }
    // The server's home folder on disk (no trailing "/").
    QString root() const { return m_root.path(); }
    // Every command line the server received so far, in order.
    QStringList transcript() const;
    // The user of each refused PASS of a wrong password, in order.
    QStringList failedLogOns() const;
    // How each upload's data connection ended, in order: "complete <path>" when it ended in order (the server took
    // the file as whole), "incomplete <path>" when it was reset; paths relative to root().
    QStringList uploadEnds() const;
    QString errorText() const { return m_error; }
    // The server's process id (0 when it is not running).
    qint64 pid() const { return m_process ? m_process->processId() : 0; }

private:
    Options m_options;
    QTemporaryDir m_root;
    QTemporaryDir m_work;
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
    QString m_error;
};

// A server on port 21 of the loopback address `host` (sessions made from a stored configuration always connect to
// 21). Not starting is a test failure, with the server's error.
std::unique_ptr<FtpTestServer> FtpServerOnPort21(const QString& host, FtpTestServer::Options options = {});

} // namespace testsupport
