/*
 * Takes up places in an FTP server's session limit by logging on and then leaving the connections
 * open. hold() repeats logOn() until enough sockets are in m_sockets, and release() ends them. The
 * dialogue is strictly one command, one reply: readReply() keeps nothing between calls, so bytes
 * that arrive after the line it returns are lost.
 */
#include "bench/support/ftp_place_holder.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QThread>
#include <arpa/inet.h>
#include <cctype>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace benchsupport {

namespace {

// The final line of the reply the server sends next ("230 Login successful."): the first line of three digits and a
// space; empty when the connection closed or no such line came within `timeoutMs`.
QByteArray readReply(int socket, int timeoutMs)
{
    QByteArray text;
    QElapsedTimer t;
    t.start();
    for (;;) {
        // The text is searched again from its start after each read, since a line may arrive in
        // pieces. Of "220-Welcome" and "220 Ready" the first is passed over for its "-" and the
        // second returned.
        for (int from = 0, end; (end = int(text.indexOf("\r\n", from))) >= 0; from = end + 2) {
            const QByteArray line = text.mid(from, end - from);
            if (line.size() >= 4 && line.at(3) == ' ' && std::isdigit(uchar(line.at(0))))
                return line;
        }
        pollfd fd{socket, POLLIN, 0};
        // The wait shrinks with the time already used, so a server that sends a few bytes at a
        // time cannot stretch it past timeoutMs.
        const int left = timeoutMs - int(t.elapsed());
        if (left <= 0 || ::poll(&fd, 1, left) <= 0)
            return {};
        char buffer[512];
        const ssize_t n = ::read(socket, buffer, sizeof buffer);
        if (n <= 0)
            return {};
        text.append(buffer, int(n));
    }
}

bool sendLine(int socket, const QByteArray& line)
{
    const QByteArray bytes = line + "\r\n";
    // MSG_NOSIGNAL turns a connection the server has closed into a false here, where SIGPIPE would
    // end the whole benchmark.
    return ::send(socket, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
}

// A connection logged on as `user`, or -1 with the reply that refused it in `refusal`.
int logOn(int port, const QByteArray& user, const QByteArray& password, QByteArray* refusal)
{
    // Close-on-exec keeps programs started meanwhile from inheriting the socket, which would hold
    // the place after it is closed here.
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        *refusal = "no socket";
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(quint16(port));
    constexpr int kReplyMs = 5000;
    QByteArray reply;
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // Each step runs only if the last reply allows it. A "421" greeting or a "530" to PASS
        // fits none of the later tests and so reaches the end as the refusal. A "230" straight
        // after USER skips PASS and counts as logged on.
        reply = readReply(socket, kReplyMs);
        if (reply.startsWith("220") && sendLine(socket, "USER " + user))
            reply = readReply(socket, kReplyMs);
        if (reply.startsWith("331") && sendLine(socket, "PASS " + password))
            reply = readReply(socket, kReplyMs);
        if (reply.startsWith("230"))
            return socket;
    }
    *refusal = reply.isEmpty() ? QByteArray("no reply") : reply;
    ::close(socket);
    return -1;
}

} // namespace

bool FtpPlaceHolder::hold(int port, const QString& user, const QString& password, int count, int timeoutMs)
{
    m_error.clear();
    QElapsedTimer t;
    t.start();
    QByteArray refusal;
    // `count` is the total to hold, not a number to add: with 1 held, a count of 3 opens two more.
    // After a failure the connections already made stay open until release().
    while (held() < count) {
        const int socket = logOn(port, user.toUtf8(), password.toUtf8(), &refusal);
        if (socket >= 0) {
            m_sockets.push_back(socket);
            continue;
        }
        // The time is looked at only after a failed try, so the call can outlast timeoutMs by one
        // whole attempt.
        if (t.elapsed() > timeoutMs) {
            m_error = QStringLiteral("%1 of %2 places held; the last try: %3")
                          .arg(held())
                          .arg(count)
                          .arg(QString::fromUtf8(refusal));
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

void FtpPlaceHolder::release()
{
    for (int socket : m_sockets) {
        // Its answer read, so that the close is an orderly one.
        if (sendLine(socket, "QUIT"))
            readReply(socket, 1000);
        ::close(socket);
    }
    // Emptied so that the destructor's release() does not close the same descriptor numbers again.
    m_sockets.clear();
}

} // namespace benchsupport
