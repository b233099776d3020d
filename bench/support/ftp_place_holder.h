#pragma once
// Another client at an FTP server on 127.0.0.1: control connections that log on and then wait, holding places of the
// server's limit (of its client address, of all clients, of the user) until they are let go, as a second program at
// the same address would. Plain blocking sockets, so that it needs no event loop of its own.
#include <QString>
#include <vector>

namespace benchsupport {

class FtpPlaceHolder
{
public:
    FtpPlaceHolder() = default;
    ~FtpPlaceHolder() { release(); }
    FtpPlaceHolder(const FtpPlaceHolder&) = delete;
    FtpPlaceHolder& operator=(const FtpPlaceHolder&) = delete;

    // Opens `count` control connections to 127.0.0.1:port one after the other, each logged on as `user`; one that the
    // server turns away before its log-on (a place that a session just before had not left yet) is made again, 20 ms
    // later, until `timeoutMs` has passed. True when all `count` logged on; otherwise errorText() says why.
    bool hold(int port, const QString& user, const QString& password, int count, int timeoutMs = 10000);
    int held() const { return int(m_sockets.size()); }
    QString errorText() const { return m_error; }
    // Sends QUIT on each connection held and closes it.
    void release();

private:
    std::vector<int> m_sockets;
    QString m_error;
};

} // namespace benchsupport
