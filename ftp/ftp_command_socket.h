#pragma once
// The control connection of an FTP session. Received bytes go to the session's Buffer and complete lines are
// handed one by one to ParseCommandBuffer; a socket error ends the session with "Error: " + code, except at step
// "QUIT" (the server closes the connection after QUIT).
#include "platform/net/tcp_socket.h"

class FTPSessionClass;

class FTPCommandSocket : public platform::TCPSocket
{
    Q_OBJECT
public:
    explicit FTPCommandSocket(FTPSessionClass* session);
    FTPSessionClass* Session; // the owning session (not owned)

    void Event_DataAvailable();
    void Event_Error(int code);
};
