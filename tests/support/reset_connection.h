#pragma once
// How the scripted servers end a connection with a reset, as a server that aborts does: a close with SO_LINGER
// set to a zero time-out drops the connection at once and sends RST (a plain close or QTcpSocket::abort sends an
// orderly end whenever everything received was read).
#include <QTcpSocket>

namespace testsupport {

// Hands what was written to the system, then resets the connection.
void resetConnection(QTcpSocket* socket);
// Makes the socket's coming close (Qt's own, when the peer ends its side) a reset.
void resetOnClose(QTcpSocket* socket);

} // namespace testsupport
