#pragma once
// TCPSocket: one TCP connection with the event model the FTP, SMTP and HTTP clients are written against, on the
// system's non-blocking sockets watched by the event loop.
//
// Events (signals) are never raised inside the call that caused them. They are delivered in the order in which
// they happened, from the event loop: those raised while the socket's own activity is being handled (bytes
// arrived, room to send, a connection made) as soon as that handling is over, the others through a queued call.
// Handlers may delete the socket. The one exception is Poll(), whose purpose is to hand over what has arrived at
// once; SendNow() raises none but takes the SendComplete of output that went at once, for the caller to act on it
// in place. An exception thrown by a handler leaves the delivery (it reaches the application's handler of unhandled
// errors); the events after it are still delivered.
//
// Output is handed to the system in Write as far as it takes it at once; the rest is sent when there is room.
// Output written while a socket's activity is being handled collects in the socket's own buffer (up to 64 KiB) and
// goes to the system in one call when that handling is over. A handler that runs an event loop of its own (a message
// box) holds nothing of other sockets meanwhile: what is waiting goes before that loop waits.
//
// A connection never ends in order with output the system has not taken: Close hands the rest over afterwards (a
// lingering close, net/lingering_close.h), and when that gives up, when the socket is destroyed with output left
// (or while its caller says more is to come: SetOutputUnfinished), at a normal end of the program, and on Abort,
// the connection is reset, so that the peer learns that the stream was cut.
//
// Error codes (LastErrorCode and the Error event):
//   102 the peer closed the connection (raised after every pending DataAvailable), in order or with a reset:
//       PeerClosedInOrder tells which
//   103 the host could not be resolved or reached (refused, unreachable)
//   105 address in use
//   106 invalid state (for example Write on a socket that is not connected)
//   107 invalid port
//   100 anything else
// A close from our side raises no event.
//
// Connections. Connect, a Listen that opens a new listener, and Close each end the socket's current connection and
// begin a new one with its own ConnectionId (an accepted connection keeps the id of its Listen). An event is
// delivered only while the connection that raised it is still the current one: nothing of a connection that was
// closed or replaced arrives afterwards, however late the system reports it.
#include "platform/net/unsent_output_at_exit.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>
#include <functional>
#include <vector>

class QHostInfo;
class QSocketNotifier;

namespace platform {

namespace net {
class LingeringClose;
}

class TCPSocket : public QObject, private net::UnsentOutput
{
    Q_OBJECT
public:
    enum ErrorCode {
        NoError = 0,
        OtherError = 100,
        LostConnection = 102,
        NameResolutionError = 103,
        AddressInUseError = 105,
        InvalidStateError = 106,
        InvalidPortError = 107,
    };

    explicit TCPSocket(QObject* parent = nullptr);
    ~TCPSocket() override;

    // Where Connect goes and where Listen binds (empty Address: any local IPv4 address).
    QString Address;
    int Port = 0;
    // Resolve and connect over IPv4 only (the FTP client needs a dotted IPv4 local address for PORT).
    bool IPv4Only = true;

    // Starts connecting to Address:Port; the result comes as Connected or Error.
    void Connect();
    // Listens on Address:Port for one incoming connection, then stops listening. Returns false (and sets
    // LastErrorCode, raising no event) when the port cannot be bound. Calling it again while listening on the
    // same port leaves it listening. When AcceptFrom is set, connections from other addresses are refused.
    bool Listen();
    QHostAddress AcceptFrom;
    bool IsListening() const;
    // The port actually bound by Listen (useful when Port is 0).
    int ListeningPort() const;

    // Queues bytes for sending; SendComplete follows when everything queued has been handed to the system.
    void Write(const QByteArray& data);
    // Takes everything received so far.
    QByteArray ReadAll();
    // Hands everything received so far to `write` (no copy: it gets the socket's own buffer) and drops it; the
    // socket keeps its buffer for what arrives next, so a stream of arrivals costs no allocation and no copy besides
    // the write. Returns false when `write` says it did not take every byte (what was received is dropped all the
    // same).
    bool ReadAllInto(const std::function<bool(const QByteArray&)>& write);
    // Received bytes without taking them.
    QByteArray Lookahead() const { return m_received; }
    qint64 BytesAvailable() const { return m_received.size(); }
    // Bytes have arrived that the caller has not taken yet: in the socket's buffer, or still held by the system (its
    // DataAvailable not raised yet).
    bool HasUnreadInput() const;
    // Bytes written and not yet handed to the system.
    qint64 BytesLeftToSend() const;
    // Hands over at once (raising DataAvailable inside the call) every byte received and not yet announced;
    // never blocks.
    void Poll();
    // Hands the bytes written and not yet sent to the system at once, as far as it takes them without blocking
    // (unless they fit the socket's own buffer, which goes when the current handling is over). Returns true when
    // everything written has gone or fits that buffer: the SendComplete due is then taken by the call (not
    // delivered), so that the caller goes on at once as that event would. False when something is left
    // (SendComplete follows from the event loop) or the connection is not up.
    bool SendNow();
    // Closes the connection (pending output is still sent) and stops listening; raises no event.
    void Close();
    // Ends the connection at once with a reset, dropping whatever output is left, that of the lingering closes of
    // this socket's earlier connections included (the peer learns that the stream was cut), and stops listening;
    // raises no event.
    void Abort();
    // Says whether the caller has more to write on the current connection before its output is whole (a file
    // being sent, whose end the peer takes for the end of the file). While it has, the connection (made or still
    // being made) ends with a reset when the socket is destroyed or the program ends normally, as with output left,
    // never in order. A new connection starts with it false.
    void SetOutputUnfinished(bool unfinished) { m_outputUnfinished = unfinished; }
    // Says whether the end of the peer's output (a half-close: the end of its stream, read while the connection is
    // up) ends only what comes from the peer rather than the connection: the connection is then read no more, what
    // is written still goes, and the connection ends by Close, Abort, a reset or another error as it would
    // otherwise. Without it, that end is the peer's close (Error 102, in order). A new connection starts with it
    // false.
    void SetOutputOutlivesPeerEnd(bool outlives) { m_outputOutlivesPeerEnd = outlives; }
    // The peer has ended its output on the current connection, which stays up for ours (see above).
    bool PeerOutputEnded() const { return m_peerOutputEnded; }
    // Ends our output: once everything written has gone to the system, the peer reads the end of the stream, while
    // the connection stays open for what the peer sends and for its close (Error 102, as always). Writing after it
    // is an invalid state (106).
    void ShutdownOutput();
    // The end of our output has been handed to the system (after everything written), on the current connection.
    bool OutputShutDown() const { return m_outputShut; }
    // Bytes handed to the system that the peer has not acknowledged yet (the system's send queue); 0 when not
    // connected, -1 when the system cannot tell.
    qint64 BytesUnacknowledged() const;

    bool IsConnected() const;
    QString LocalAddress() const;
    QString RemoteAddress() const;
    int LocalPort() const;
    int LastErrorCode() const { return m_lastError; }
    // The current connection was ended by the peer's orderly close: the end of its stream was read after everything
    // it sent. False after a reset (ECONNRESET, EPIPE: the code is 102 all the same), another failure, or while the
    // connection is up. A reader of data whose length it does not know takes the bytes as whole only on this end,
    // since a reset may have cut them anywhere.
    bool PeerClosedInOrder() const { return m_peerEnd == PeerEnd::InOrder; }
    // The identity of the current connection (see Connections above); never 0.
    quint64 ConnectionId() const { return m_connection; }

signals:
    void Connected();
    void DataAvailable();
    void SendComplete(bool userAborted);
    void Error(int code);

private:
    enum class Event { Connected, DataAvailable, SendComplete, Error };
    struct Pending
    {
        Event event;
        int code;
        quint64 connection; // the connection that raised it
    };
    enum class State { Idle, LookingUp, Connecting, Connected, Listening };
    enum class PeerEnd { None, InOrder, Reset }; // how the peer ended the current connection, as first seen
    class EventScope;

    void beginConnection();
    void releaseDescriptors(bool reset = false);
    void outputGone();
    void watch(int fd);
    void connectToNextAddress();
    void onLookedUp(const QHostInfo& info);
    void onConnectOutcome();
    void onReadable();
    void onWritable();
    void onAcceptable();
    bool readFromSystem(bool* peerClosed);
    void endPeerOutput();
    bool flushOutgoing(bool report);
    void sendBuffered();
    void dropOutput();
    void onPeerClosed();
    void notePeerEnd(PeerEnd end);
    void failConnection(int code);
    void raise(Event event, int code = 0);
    void scheduleDispatch();
    void postDispatch();
    int dispatch(int budget);
    void deliver(Event event, int code);
    int DescriptorWithUnsentOutput() const override;

    State m_state = State::Idle;
    int m_fd = -1;
    int m_listenFd = -1;
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    QList<QHostAddress> m_addresses; // still to try, in order
    int m_lookupId = -1;
    int m_connectError = 0;
    QByteArray m_received;
    std::deque<QByteArray> m_outgoing;
    qsizetype m_outgoingOffset = 0; // bytes of m_outgoing.front() already sent
    bool m_buffered = false;        // output waits for the end of the current handling
    bool m_completionOwed = false;  // a SendComplete is due when the output has gone
    bool m_shutdownPending = false; // ShutdownOutput waits for the output to go
    bool m_outputShut = false;
    bool m_outputUnfinished = false;      // the caller has more to write: an end now cuts the stream
    bool m_outputOutlivesPeerEnd = false; // the peer's end of its output leaves the connection up for ours
    bool m_peerOutputEnded = false;       // ... and has been read: the connection is read no more
    std::vector<QPointer<net::LingeringClose>> m_lingering; // closes of earlier connections still sending
    std::deque<Pending> m_pending;
    quint64 m_connection = 1;
    bool m_dispatchQueued = false;
    bool m_errorRaised = false;
    int m_lastError = NoError;
    PeerEnd m_peerEnd = PeerEnd::None;
};

} // namespace platform
