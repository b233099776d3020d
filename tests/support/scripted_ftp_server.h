#pragma once
// A small in-process FTP server for exact reply sequences (QTcpServer on 127.0.0.1 and a free port, or on a given
// loopback address and port: sessions made from a stored configuration connect to port 21): a scripted
// greeting, a reply per command verb, closes and silences, replies sent byte by byte, simple passive and active
// data connections, and an optional small file tree (files and folders) that CWD, CDUP, PWD, LIST, RETR, DELE and
// RMD work on. Commands it does not know get "500".
#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <deque>
#include <functional>

namespace testsupport {

class ScriptedFtpServer : public QObject
{
    Q_OBJECT
public:
    explicit ScriptedFtpServer(const QHostAddress& address = QHostAddress("127.0.0.1"), quint16 port = 0);
    ~ScriptedFtpServer() override;
    int port() const { return m_control.serverPort(); }
    bool isListening() const { return m_control.isListening(); }
    // Why the server does not listen (empty when it does). A given port that another run of the tests holds is
    // waited for (support/address_patience.h).
    QString errorText() const { return m_listenError; }

    QByteArray greeting = "220 Scripted server ready.\r\n";
    // Raw bytes sent in answer to a verb (upper case), replacing the built-in answer; may hold several lines or
    // a line without CR LF. An empty value sends nothing (silence).
    QMap<QString, QByteArray> replies;
    QSet<QString> closeOn; // verbs after whose reply the server closes the control connection
    bool slow = false;     // send replies one byte per event-loop turn
    QString foreignSource; // active mode: first connect to the client's port from this address
    QString activeSource = "127.0.0.1";
    // LIST and NLST: "150", the listing on the data connection and its close, then "226". With
    // listingAfterReply the server sends "150" and "226" at once and the listing (and the close) only when the
    // next command (the client's NOOP) arrives.
    QByteArray listing;
    bool listingAfterReply = false;
    // RETR: "150", these bytes on the data connection, its close and "226"; with retrCut the data connection is
    // reset after the bytes and the reply is "426".
    QByteArray retrData;
    bool retrCut = false;
    // RETR with retrAfterReply: "150" and "226" at once, the bytes and the data connection's close only when the
    // next command (the client's NOOP) arrives.
    bool retrAfterReply = false;
    // Verbs whose data connection ends with a reset (support/reset_connection.h) instead of an orderly close: RETR,
    // LIST and NLST right after their bytes (the final reply stays "226"), STOR once the server has read every byte
    // up to the client's end of the data.
    QSet<QString> resetDataOn;
    // The control connection's closes after a reply (closeOn, QUIT) are resets.
    bool resetControlOnClose = false;
    // STOR with storeStallMs 0 or more: the server takes nothing from the data connection for that long (or until
    // the client resets it); with storeBytesPerTick above 0 it then takes at most that many bytes every 10 ms (a
    // slow link). A data connection the client resets is answered "426" (dataReset tells it), as real servers do;
    // an orderly end, "226".
    int storeStallMs = -1;
    int storeBytesPerTick = 0;
    bool dataReset = false;
    // STOR with clientSendBuffer above 0 (a client in this process, passive mode): the "150" waits for the data
    // connection, whose receive buffer is made as small as the system allows and whose client end gets a send buffer
    // of this many bytes, as on a link that holds little: the end of a file then waits in the client's own output.
    int clientSendBuffer = 0;
    // STOR with holdStoreReply: the file is received whole, then its "226" (or the reply given, a failure such as
    // "451") waits until releaseStoreReply().
    bool holdStoreReply = false;
    bool storeReplyHeld() const { return m_storeReplyHeld; }
    void releaseStoreReply(const QByteArray& reply = "226 Transfer complete.\r\n");
    // PASV while a data connection of an earlier command is still open: the server closes that connection first
    // (as many servers do) and, when pasvHoldMs is 0 or more, sends its 227 only after the client has closed its
    // side too, and pasvHoldMs later. -1: the old connection is left alone and 227 goes at once.
    int pasvHoldMs = -1;
    // RETR: when 0 or more, the 150 reply announces this many bytes ("... (N bytes).") whatever is sent.
    qint64 retrAnnouncedSize = -1;
    // The final reply of a RETR, LIST or NLST whose data went whole.
    QByteArray transferComplete = "226 Transfer complete.\r\n";
    // RETR (LIST, NLST) with retrHoldMs 0 or more: "150" and "226" at once, the bytes (the listing) and the data
    // connection's close only retrHoldMs later (commands answered meanwhile); retrClosedAtMs tells when that close
    // went (QDateTime::currentMSecsSinceEpoch(), -1 before).
    int retrHoldMs = -1;
    qint64 retrClosedAtMs = -1;
    // RETR: no "150" at all, only the data, its close and "226".
    bool retrWithoutPreliminary = false;
    // RETR and LIST: when 0 or more, the data connection is not closed after the data; one byte ("x") follows on
    // it every trickleMs, for as long as the client keeps it open.
    int trickleMs = -1;
    // Bytes sent on every data connection as soon as it is up (passive: accepted, with the commands that follow PASV
    // answered only once it is; active: connected at PORT, before the "200"), before any transfer command.
    QByteArray earlyData;
    // With halfCloseData the server ends its output on every data connection (a half-close: it sends nothing on it)
    // as soon as the connection is up, and goes on reading it as usual.
    bool halfCloseData = false;
    // Resets the current data connection now; a STOR it served gets no reply.
    void resetData();
    // With dataTrickleMs 0 or more, one byte ("x") goes out on every data connection every dataTrickleMs from the
    // moment it is up, for as long as the client keeps it open, also after the client has ended its output.
    int dataTrickleMs = -1;
    // RETR, LIST and NLST with preliminaryAfterDataMs 0 or more: the data and the data connection's close go first,
    // the "150" and the final reply only that many ms later.
    int preliminaryAfterDataMs = -1;
    // Verbs whose reply (built-in or scripted) goes out only this many ms after the command arrived.
    QMap<QString, int> replyDelayMs;
    // Verbs after whose reply these bytes go out again and again, every repeatMs, for as long as the control
    // connection stays open ("" stands for the greeting): a server that keeps talking without answering.
    QMap<QString, QByteArray> repeated;
    int repeatMs = 200;
    // Verbs after whose reply (scripted in `replies`, or the built-in "226" of RETR, LIST and NLST) these bytes go out
    // again and again, as fast as the client reads them, for as long as the control connection stays open ("" stands
    // for the greeting): a server that floods.
    QMap<QString, QByteArray> flooded;
    // With holdGreeting the server sends nothing to a client that connects (greeting, repetitions, flood) until
    // releaseGreeting(); connected() tells that a client is there.
    bool holdGreeting = false;
    void releaseGreeting();
    bool connected() const { return !m_client.isNull(); }
    // RETR with retrByteMs 0 or more: the bytes go out one at a time, every retrByteMs, then the data connection's
    // close and "226" (a slow link that keeps moving).
    int retrByteMs = -1;
    // REST <n> is answered "350" and the next RETR sends the file from byte n and the next STOR writes from byte
    // n of the stored file; with restIgnored the RETR still sends the whole file. SIZE answers "213 <size>" for a
    // file of the tree, "550" otherwise.
    bool restIgnored = false;

    // The file tree (absolute paths, no trailing "/"). When it holds anything, LIST lists the working folder from
    // it (folders and files, in path order), RETR sends a file from it or answers 550, DELE removes a file, RMD
    // removes an empty folder (550 when it is not empty or missing), STOR adds the stored file, and CWD answers 550
    // for a folder it does not hold. Without it LIST sends `listing` and RETR sends `retrData`.
    QMap<QString, QByteArray> files;
    QSet<QString> folders;
    QString cwd = "/"; // the working folder; PWD answers 257 with it
    // When set, PWD names the working folder as this gives it (another form of the same path).
    std::function<QString(const QString&)> pwdForm;

    QStringList commands; // every command line received
    // Every command line received ("> NOOP") and every reply sent ("< 200 OK.", several lines in one when they went
    // together), in order; a flood is left out.
    QStringList exchange;
    QByteArray stored;            // bytes received on the last data connection
    bool foreignAccepted = false; // the connection from foreignSource stayed open and got data
    bool controlClosedByPeer = false;

private:
    void onControl();
    void onLine(const QByteArray& line);
    void respond(const QByteArray& line);
    bool waitForDataConnection(const QString& verb, const QByteArray& line);
    void endDataAfterSending();
    void send(const QByteArray& bytes);
    void repeatAfter(const QString& verb);
    void floodAfter(const QString& verb);
    void topUpFlood();
    void trickleRetr(const QByteArray& bytes);
    void trickleFromTheStart(QTcpSocket* socket);
    void sendAfterData(const QByteArray& preliminary);
    void pump();
    void openPassive();
    void connectActive(const QString& argument);
    void onDataConnected(QTcpSocket* socket);
    void finishStore();
    void shapeStore(QTcpSocket* socket);
    void sendListing();
    void sendHeldData();
    QString resolve(const QString& argument) const;
    bool holdsTree() const { return !files.isEmpty() || !folders.isEmpty(); }
    QByteArray treeListing() const;

    QTcpServer m_control;
    QString m_listenError;
    QPointer<QTcpSocket> m_client;
    QByteArray m_in;
    std::deque<char> m_out;
    bool m_pumping = false;
    bool m_closeAfterSend = false;
    QByteArray m_flood; // what the flood in progress sends again and again
    QTcpServer m_passive;
    QPointer<QTcpSocket> m_data;
    // After PASV a transfer command waits for the client's data connection, as a server's would.
    bool m_passiveAwaited = false;
    QByteArray m_waitingTransfer;
    bool m_storing = false;
    QPointer<QTcpSocket> m_shaped; // the data connection read by shapeStore's clock, not as bytes arrive
    bool m_dataClosed = false;
    bool m_listingHeld = false;
    bool m_retrHeld = false;
    QByteArray m_retrBytes;
    QString m_transferVerb; // RETR, LIST, NLST or STOR: the command the data connection serves
    QString m_storeName;
    bool m_storeReplyHeld = false;
    qint64 m_restOffset = 0;
};

} // namespace testsupport
