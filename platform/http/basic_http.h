#pragma once
// BasicHTTP: an HTTP/1.1 client on TCPSocket that sends one request per connection ("Connection: close") and
// reports only through its events. Page mode collects the body in memory and hands it over whole
// (PageReceived); file mode writes it into a file in pieces (FileReceived); grab mode picks one of the two by
// the response's media type. It follows http redirections, answers authentication requests through
// NeedAuthorization, resumes downloads, sends forms, and can go through a proxy.
//
// Events are std::function members: an event without a handler is not raised, and one with a result then
// counts as returning false (or no cookie collection). They are raised from the socket's events on the event
// loop, never inside the call that started a request (but for the URL check of the starting operations).
//
// Limits on what a server can make the client hold: a header block of 64 KiB, a page of 16 MiB, 10 successive
// redirections. Every wait ends: 30 seconds without any progress, or four times that for one connection's
// whole request however its bytes trickle in, end the request with TCPError(100) then Cancelled; so do more
// than 10 interim (1xx) responses, a host, a request field or a received header line holding CR, LF or NUL
// (no such byte ever reaches a request), and a malformed header block: a status line that does not begin with
// "HTTP/", or a field name followed by blanks before its colon ("Transfer-Encoding : chunked"). A page is
// exactly its Content-Length (bytes beyond it are dropped); Content-Length values that differ or are not
// numbers end with OperationError("Bad Content-Length!"); a chunked body (page or file) that ends before its
// size-0 chunk fails like one cut short of its length (TCPError(102)), and one whose chunks break the coding
// ends at once with OperationError("Bad chunked body!").
//
// A response is complete once its framing says so, whether or not the server closes: its Content-Length
// reached, the blank line after its size-0 chunk and trailers, or at once for 204, 304 and answers to HEAD
// (bytes after those are not part of it; an interim 1xx answer is followed by the final one). Without either
// the server's orderly close ends the body; a reset ends it with TCPError(102), as a cut body. The header ends at its
// earliest blank line, in whichever of CR LF, CR or LF its lines end. The request asks for no content coding
// ("Accept-Encoding: identity"); a body in a transfer or content coding other than chunked ends with
// OperationError("Unsupported Transfer-Encoding!") or ("Unsupported Content-Encoding!").
#include "platform/files/atomic_save.h"
#include "platform/files/folder_item.h"
#include "platform/http/http_chunked.h"
#include "platform/http/http_cookie.h"
#include "platform/http/http_headers.h"
#include "platform/net/tcp_socket.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

namespace platform {

// What an AddCookies handler hands back: the cookies to send with a request.
struct HTTPCookieCollection
{
    QList<HTTPCookie> cookies;
    int Count() const { return int(cookies.size()); }
    // "name=value; name=value".
    QString HeaderText() const;
};

class BasicHTTP : public TCPSocket
{
public:
    static constexpr qint64 kMaxHeaderBytes = 64 * 1024;
    static constexpr qint64 kMaxPageBytes = 16 * 1024 * 1024;
    static constexpr int kMaxRedirects = 10;
    static constexpr int kDefaultTimeoutMs = 30000;
    static constexpr int kDeadlineFactor = 4; // the whole request's deadline, in idle time-outs
    static constexpr int kMaxInterimResponses = 10;

    explicit BasicHTTP(QObject* parent = nullptr);
    ~BasicHTTP() override;

    // ---- Properties (callers may read and set any of them) ----
    QByteArray Buffer;     // body bytes not yet delivered (page mode) or written (file mode)
    qint64 BufferSize = 0; // file mode: write the buffer out at this many bytes; 0 means 32768
    QString Client;        // User-Agent; "BasicHTTP/1.0" when empty
    QString Command;       // request method; "GET" when empty
    bool Connected = false;
    QByteArray CR = "\r";
    QByteArray CRLF = "\r\n";
    QByteArray EndLine; // line end of the response header: CR LF, CR or LF
    std::shared_ptr<HTTPHeaders> Extras;
    FolderItem File;
    QByteArray FormData;
    bool HeaderReceived = false;
    bool IsChunked = false;
    QByteArray LF = "\n";
    int Mode = 0; // 0 page, 1 file, 2 grab
    QString OriginalURL;
    QString Pass;
    QString Path;
    QString ProxyAddress;
    QString ProxyPass;
    int ProxyPort = 0;
    QString ProxyUser;
    QString ServerAddress;
    QString ServerPath;
    int ServerPort = 0;
    qint64 Size = 0; // expected total of the body (of the file, when resuming); 0: unknown
    QString Type;    // media type without parameters
    QString User;
    bool ViaGrab = false;
    bool RememberSettings = false;
    qint64 ResumeSize = 0;
    QString CookiePath;
    QString CookieDomain;
    QString FormContentType;
    bool SendFormAfter = false;
    // Milliseconds without progress (connection, data) after which a request ends with TCPError(100); a
    // connection's whole request ends the same way after kDeadlineFactor times as long. 0: no time-outs.
    int TimeoutMs = kDefaultTimeoutMs;

    // ---- Events ----
    std::function<void()> Cancelled;
    std::function<void(qint64 received, qint64 total, qint64 last)> DataProgress;
    std::function<void(const QString& type, const FolderItem& file, bool viaGrab)> FileReceived;
    std::function<void(int status, const HTTPHeaders& fields, bool informational, bool noBody)> GotHeaders;
    std::function<bool(const QString& location)> HandleRedirection;
    std::function<void(const QString& message, bool flag)> OperationError;
    std::function<void(const QString& type, const QByteArray& page, bool viaGrab)> PageReceived;
    std::function<void(const QString& message)> ProgressChange;
    std::function<void(int status, const HTTPHeaders& fields)> ProtocolError;
    std::function<void(int code)> TCPError;
    std::function<void(const FolderItem& file, bool final)> FileUpdated;
    std::function<bool(QString& user, QString& password)> NeedAuthorization;
    std::function<void()> SockConnected;
    std::function<void(const HTTPCookie& cookie, bool expired)> CookieReceived;
    std::function<std::optional<HTTPCookieCollection>(const QString& host, const QString& path)> AddCookies;
    std::function<void(const QString& location)> BadRedirection;

    // ---- Operations for callers ----
    virtual void Get(const QString& url);
    virtual void Download(const QString& url, const FolderItem& file);
    virtual void Grab(const QString& url, const FolderItem& file);
    virtual void Resume(const QString& url, const FolderItem& file);
    virtual void GetHeaders(const QString& url);
    virtual void Stop();
    virtual void Cancel();
    virtual void Redirect(const QString& url);
    virtual void Authorize(const QString& user, const QString& password);
    virtual void SetClient(const QString& name, double version);
    virtual void SetProxy(const QString& address, int port, const QString& user, const QString& password);
    virtual void ClearProxy();
    virtual void SetForm(const QStringList& names, const QStringList& values, bool post);
    virtual void SetFormDirectly(const QString& contentType, const QByteArray& data, bool post);
    virtual void ClearForm();

    // ---- Steps of the request cycle ----
    virtual void Init();
    virtual bool ParseURL(const QString& url);
    virtual void SendRequest();
    virtual void AddToFile(const QByteArray& data);
    virtual void FinishFile();
    virtual void ParseHeader(const QByteArray& block);
    virtual QByteArray ParseChunked(const QByteArray& body);
    virtual qint64 FileSize() const;
    virtual void WriteToFile(bool final);

    // ---- Encoders (depend on no state) ----
    static QString URLEncode(const QString& text, bool keepEscapes, bool keepReserved);
    static QString FormEncode(const QString& text);
    static QString Base64(const QString& text);

protected:
    virtual void Event_Error(int code);
    virtual void Event_DataAvailable();
    virtual void Event_Connected();
    // Takes bytes received on the connection, as the socket hands them over (pieces cut anywhere).
    void Receive(const QByteArray& piece);
    // The connection has ended with `code`; `closedInOrder`: by the server's orderly close (102 only), not a reset.
    void ConnectionEnded(int code, bool closedInOrder);

private:
    void start(const QString& message);
    bool findHeaderEnd(qsizetype* blockLength);
    void processIncoming();
    void addToTarget(const QByteArray& data);
    void failWrite();
    // After a failed or stopped download: a resumed file keeps what was buffered (it is written out); a new
    // download's temporary file is deleted, leaving the target as it was.
    void keepOrDiscardPartial();
    void fail(const QString& message, bool flag);
    void failTCP(int code);
    void raiseCancelled();
    void progress(const QString& message);
    void armTimeout();
    void stopTimers();
    void onTimeout();
    // The length a header block announces: false (after its failure events) when its Content-Length values
    // differ or are not numbers.
    bool readContentLength(const HTTPHeaders& fields);
    // Decides how the body of an accepted final response ends (no body, its chunks, its length or the close);
    // false (after its failure events) when it comes in a coding the client does not read.
    bool readBodyFraming(const HTTPHeaders& fields, bool bodyless);
    // The body has ended without a length: what is buffered is written out, then the response completes.
    void completeBody();
    bool openTarget();
    bool writeTarget(const QByteArray& bytes);
    void discardPartial();
    bool commitTarget();

    QTimer m_timeout;
    QTimer m_deadline;
    int m_interimResponses = 0; // on this connection
    bool m_hasLength = false;   // the final header announced a Content-Length (Size, which 0 cannot tell)
    QByteArray m_in;            // received bytes not yet taken (the header block being read)
    ChunkedFraming m_chunks;    // where a chunked body ends
    quint64 m_generation = 0;   // one per connection started, so that steps notice a restart
    int m_redirects = 0;
    bool m_writeFailed = false;
    // File mode: the file written to (a new download: a temporary file beside File, which it replaces once
    // complete; a resume: File itself, opened in place) and the bytes it holds.
    std::unique_ptr<AtomicSave> m_newFile;
    std::unique_ptr<QFile> m_resumedFile;
    qint64 m_written = 0;
};

} // namespace platform
