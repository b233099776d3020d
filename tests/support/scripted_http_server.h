#pragma once
// A small in-process HTTP server for exact byte sequences (QTcpServer on 127.0.0.1, a free port). Each
// connection reads one request (header block and a Content-Length body), records it, and plays the next
// scripted reply: raw pieces of bytes, sent at once or one per release() call, then a close, a reset, silence,
// an endless stream of a block, or a trickle of one byte at a time.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <deque>

namespace testsupport {

struct HttpReply
{
    enum class End { Close, KeepOpen, Reset };

    QList<QByteArray> pieces;
    End end = End::Close;
    bool stepwise = false; // send the first piece at once, each further piece on release()
    bool silent = false;   // accept the request and never answer
    bool endless = false;  // after the pieces, send endlessBlock over and over until the client goes away
    QByteArray endlessBlock = QByteArray(64 * 1024, 'x');
    int trickleMs = 0; // after the pieces, send one byte "x" every trickleMs ms until the client goes away

    static HttpReply raw(const QByteArray& bytes, End end = End::Close) { return {{bytes}, end}; }
    // A complete response: status line, the given fields, a Content-Length unless `fields` holds one or
    // `withLength` is false, and the body.
    static HttpReply response(int status, const QByteArray& body, const QList<QByteArray>& fields = {},
                              bool withLength = true);
};

class ScriptedHttpServer : public QObject
{
    Q_OBJECT
public:
    ScriptedHttpServer();
    ~ScriptedHttpServer() override;
    int port() const { return m_server.serverPort(); }
    // "http://127.0.0.1:<port>" followed by `path`.
    QString url(const QString& path = QStringLiteral("/")) const;

    // Replies for the connections to come, in order; once used up, every connection gets `fallback`.
    std::deque<HttpReply> replies;
    HttpReply fallback = HttpReply::response(404, "missing");

    // Sends the next piece of a stepwise reply (then its end after the last piece).
    void release();

    QList<QByteArray> requests; // every request received (header block, blank line and body)
    int connections = 0;
    bool clientClosed = false; // the client closed the last connection
    qint64 endlessSent = 0;    // bytes sent by the endless stream or the trickle

private:
    void onConnection();
    void onData();
    void play();
    void sendMore();
    void finish();
    void trickle();

    QTcpServer m_server;
    QPointer<QTcpSocket> m_client;
    QByteArray m_in;
    HttpReply m_reply;
    qsizetype m_next = 0;
    bool m_answered = false;
    QTimer m_trickle;
};

} // namespace testsupport
