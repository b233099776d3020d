/*
 * Sets a zero linger time, so that the next close of the socket sends a reset.
 */
#include "support/reset_connection.h"

#include <sys/socket.h>

namespace testsupport {

void resetOnClose(QTcpSocket* socket)
{
    const linger immediate{1, 0};
    ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &immediate, sizeof(immediate));
}

void resetConnection(QTcpSocket* socket)
{
    // abort() discards whatever Qt still buffers.
    socket->flush();
    resetOnClose(socket);
    socket->abort();
}

} // namespace testsupport
