// Writes more than the system's buffers hold to 127.0.0.1:<port> (the peer reads nothing) and ends the program
// normally, with the output left either in the socket ("socket") or in the lingering close of a closed one
// ("close"). The socket test checks that the peer sees the connection reset.
#include "platform/net/tcp_socket.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdlib>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const bool close = QByteArray(argv[2]) == "close";
    auto* socket = new platform::TCPSocket; // still alive when the program ends
    socket->Address = "127.0.0.1";
    socket->Port = QByteArray(argv[1]).toInt();
    QObject::connect(socket, &platform::TCPSocket::Error, [](int) { std::exit(3); });
    QObject::connect(socket, &platform::TCPSocket::Connected, [socket, close] {
        socket->Write(QByteArray(32 * 1024 * 1024, 'o'));
        if (socket->BytesLeftToSend() == 0)
            std::exit(4); // the system took it all: nothing to test
        if (close)
            socket->Close();
        QTimer::singleShot(0, [] { std::exit(0); });
    });
    socket->Connect();
    return app.exec();
}
