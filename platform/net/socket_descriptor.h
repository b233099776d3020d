#pragma once
// The system's stream sockets as TCPSocket uses them: non-blocking, closed on exec, never raising SIGPIPE.
#include <QByteArray>
#include <QHostAddress>
#include <deque>

namespace platform::net {

// A new non-blocking stream socket for the address's family; -1 (errno set) when the system refuses one.
int OpenStreamSocket(const QHostAddress& address);

// Starts connecting `fd` to address:port. Returns 0 when connected at once, EINPROGRESS while the connection is
// being made (the socket becomes writable when it is done), or the system's error number.
int StartConnect(int fd, const QHostAddress& address, quint16 port);
// The outcome of a connection that was in progress: 0 or the system's error number.
int ConnectOutcome(int fd);

// Binds `fd` to address:port (address reuse on, as servers do) and listens. 0 or the system's error number.
int BindAndListen(int fd, const QHostAddress& address, quint16 port);
// Accepts one waiting connection as a non-blocking socket: the descriptor, or -1 when none waits (or errno).
int AcceptOne(int listenFd, QHostAddress* peer);

QHostAddress LocalAddressOf(int fd, quint16* port = nullptr);
QHostAddress PeerAddressOf(int fd);
// An IPv4 address written as such even when the system gives it IPv4-mapped in IPv6.
QString PlainAddress(const QHostAddress& address);

// Sends as much of the queued pieces (the first from `offset`) as the system takes without blocking, in one call:
// the count, or -1 with errno set.
qint64 SendQueued(int fd, const std::deque<QByteArray>& queued, qsizetype offset);

// Makes the coming close of `fd` a reset (SO_LINGER 0): what the system still holds for the peer is dropped, and the
// peer learns that the stream was cut, not that it ended.
void ResetOnClose(int fd);
// Closes `fd` with a reset.
void CloseWithReset(int fd);
// Ends the output of `fd` (the peer reads the end of the stream after what the system holds); false on failure.
bool ShutdownOutput(int fd);
// Bytes the system holds for the peer that the peer has not acknowledged yet; -1 when it cannot tell.
qint64 UnacknowledgedBytes(int fd);
// Bytes that have arrived on `fd` and wait to be read; -1 when the system cannot tell.
qint64 UnreadBytes(int fd);

} // namespace platform::net
