// The request cycle of BasicHTTP: starting a request, the URL, the request text, reading the header block,
// collecting a page, and the ends of a connection (complete, failed, cancelled, stopped, timed out).
#include "platform/http/basic_http.h"

#include "platform/http/http_module.h"

#include <limits>

namespace platform {

using HTTPModule::BeginsWith;

namespace {

bool holdsLineBreakOrNul(QStringView text)
{
    return text.contains(u'\r') || text.contains(u'\n') || text.contains(QChar(0));
}

bool holdsLineBreakOrNul(const HTTPHeaders& fields)
{
    for (int i = 1; i <= fields.Count(); ++i) {
        if (holdsLineBreakOrNul(fields.Field[i]) || holdsLineBreakOrNul(fields.Value[i]))
            return true;
    }
    return false;
}

// The lines of a received header block, without their ends, hold no other CR, LF or NUL.
bool isCleanHeaderBlock(const QByteArray& block, const QByteArray& endLine)
{
    QByteArray rest = block;
    rest.replace(endLine, QByteArray());
    return !rest.contains('\r') && !rest.contains('\n') && !rest.contains('\0');
}

// The status line begins with "HTTP/" (letter case as written), and no field name is followed by blanks before its
// colon (RFC 9112, 5.1): a field so written would be ignored, leaving, say, its framing unread. A line beginning
// with a blank continues the field before it.
bool isWellFormedHeaderBlock(const QByteArray& block, const QByteArray& endLine)
{
    if (!block.startsWith("HTTP/"))
        return false;
    qsizetype start = block.indexOf(endLine);
    while (start >= 0) {
        start += endLine.size();
        const qsizetype next = block.indexOf(endLine, start);
        const QByteArray line = block.mid(start, next < 0 ? -1 : next - start);
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line[0] != ' ' && line[0] != '\t' && (line[colon - 1] == ' ' || line[colon - 1] == '\t'))
            return false;
        start = next;
    }
    return true;
}

} // namespace

QString HTTPCookieCollection::HeaderText() const
{
    QStringList parts;
    for (const HTTPCookie& cookie : cookies)
        parts.append(cookie.Data());
    return parts.join(QLatin1String("; "));
}

BasicHTTP::BasicHTTP(QObject* parent) : TCPSocket(parent)
{
    m_timeout.setSingleShot(true);
    m_deadline.setSingleShot(true);
    QObject::connect(&m_timeout, &QTimer::timeout, this, [this] { onTimeout(); });
    QObject::connect(&m_deadline, &QTimer::timeout, this, [this] { onTimeout(); });
    QObject::connect(this, &TCPSocket::Connected, this, [this] { Event_Connected(); });
    QObject::connect(this, &TCPSocket::DataAvailable, this, [this] { Event_DataAvailable(); });
    QObject::connect(this, &TCPSocket::Error, this, [this](int code) { Event_Error(code); });
}

BasicHTTP::~BasicHTTP()
{
    discardPartial();
}

// ---- Starting a request ----

void BasicHTTP::Get(const QString& url)
{
    m_redirects = 0;
    if (!ParseURL(url))
        return;
    Init();
    start(QStringLiteral("Looking Up Host..."));
}

void BasicHTTP::Init()
{
    CR = "\r";
    LF = "\n";
    CRLF = "\r\n";
    if (Command.isEmpty())
        Command = QStringLiteral("GET");
    else if (FormData.isEmpty() && Command == QLatin1String("POST"))
        Command = QStringLiteral("GET");
    EndLine.clear();
    Buffer.clear();
    Type.clear();
    Size = 0;
    if (!Extras)
        Extras = std::make_shared<HTTPHeaders>();
    if (!RememberSettings) {
        Mode = 0;
        ResumeSize = 0;
        File = FolderItem();
        // A byte range belongs to the resumed download that set it, not to the object's later requests.
        Extras->Remove(QStringLiteral("Range"));
    }
    if (BufferSize <= 0)
        BufferSize = 32768;
    if (Client.isEmpty())
        Client = QStringLiteral("BasicHTTP/1.0");
    RememberSettings = false;
    HeaderReceived = false;
    Connected = false;
    IsChunked = false;
    ViaGrab = false;
    m_in.clear();
    discardPartial();
}

bool BasicHTTP::ParseURL(const QString& url)
{
    QString u = url.trimmed();
    User.clear();
    Pass.clear();
    const bool hadScheme = BeginsWith(u, u"http://") || BeginsWith(u, u"ftp://");
    if (BeginsWith(u, u"http://"))
        u.remove(0, 7);
    if (BeginsWith(u, u"ftp://"))
        u.remove(0, 6);

    // Credentials stand before an "@" of the host part only (an "@" further on belongs to the path).
    const qsizetype slash = u.indexOf(QLatin1Char('/'));
    const qsizetype at = u.indexOf(QLatin1Char('@'));
    if (at >= 0 && (slash < 0 || at < slash)) {
        const QString credentials = u.left(at);
        const qsizetype colon = credentials.indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            User = credentials.left(colon);
            Pass = credentials.mid(colon + 1);
            u.remove(0, at + 1);
        }
    }

    const qsizetype pathAt = u.indexOf(QLatin1Char('/'));
    const QString host = pathAt < 0 ? u : u.left(pathAt);
    if (holdsLineBreakOrNul(host)) {
        // It would end up inside the request's "Host" field.
        failTCP(OtherError);
        return false;
    }
    const qsizetype colon = host.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        ServerAddress = host.left(colon);
        const qint64 port = HTTPModule::LeadingNumber(QStringView(host).mid(colon + 1));
        ServerPort = port > 65535 ? 0 : int(port);
    } else {
        ServerAddress = host;
        ServerPort = 80;
    }
    ServerPath = URLEncode(QLatin1Char('/') + (pathAt < 0 ? QString() : u.mid(pathAt + 1)), true, true);

    if (!ServerAddress.contains(QLatin1Char('.')) || ServerPort <= 0) {
        fail(QStringLiteral("Bad URL!"), true);
        return false;
    }
    OriginalURL = url.trimmed();

    if (BeginsWith(ServerAddress, u"www."))
        CookieDomain = ServerAddress.mid(3);
    else if (HTTPModule::IsIP(ServerAddress))
        CookieDomain = ServerAddress;
    else
        CookieDomain = QLatin1Char('.') + ServerAddress;

    CookiePath = ServerPath;
    if (CookiePath.endsWith(QLatin1Char('/')))
        CookiePath.chop(1);
    const qsizetype lastSlash = CookiePath.lastIndexOf(QLatin1Char('/'));
    if (lastSlash >= 0 && CookiePath.mid(lastSlash + 1).contains(QLatin1Char('.')))
        CookiePath.truncate(lastSlash + 1);

    if (ProxyAddress.isEmpty()) {
        Address = ServerAddress;
        Port = ServerPort;
        Path = ServerPath;
    } else {
        Address = ProxyAddress;
        Port = ProxyPort;
        // The absolute URL, escaped like a path so that no blank or line end reaches the request line.
        Path = URLEncode(hadScheme ? url : QStringLiteral("http://") + url, true, true);
    }
    return true;
}

void BasicHTTP::start(const QString& message)
{
    ++m_generation;
    m_in.clear();
    m_interimResponses = 0;
    m_hasLength = false;
    progress(message);
    Connect();
    armTimeout();
    if (TimeoutMs > 0)
        m_deadline.start(int(qMin<qint64>(qint64(TimeoutMs) * kDeadlineFactor, std::numeric_limits<int>::max())));
}

// ---- Sending ----

void BasicHTTP::Event_Connected()
{
    Connected = true;
    armTimeout();
    progress(QStringLiteral("Waiting For Reply..."));
    SendRequest();
    if (!Connected)
        return; // the request could not be sent
    if (SockConnected)
        SockConnected();
}

void BasicHTTP::SendRequest()
{
    if (!FormData.isEmpty() && !SendFormAfter) {
        Path = Path + QLatin1Char('?') + QString::fromUtf8(FormData);
        FormData.clear();
    }
    const QString requestLine = Command + QLatin1Char(' ') + Path + QLatin1String(" HTTP/1.1\r\n");
    HTTPHeaders fields;
    fields.Add(QStringLiteral("User-Agent"), Client);
    fields.Add(QStringLiteral("Host"),
               ServerPort == 80 ? ServerAddress : ServerAddress + QLatin1Char(':') + QString::number(ServerPort));
    fields.Add(QStringLiteral("Connection"), QStringLiteral("close"));
    fields.Add(QStringLiteral("Accept-Encoding"), QStringLiteral("identity"));
    if (AddCookies) {
        const std::optional<HTTPCookieCollection> cookies = AddCookies(ServerAddress, ServerPath);
        if (cookies && cookies->Count() > 0)
            fields.Add(QStringLiteral("Cookie"), cookies->HeaderText());
    }
    if (!FormData.isEmpty()) {
        fields.Add(QStringLiteral("Content-Type"), FormContentType);
        fields.Add(QStringLiteral("Content-Length"), QString::number(FormData.size()));
    }
    if (!User.isEmpty() && !Pass.isEmpty())
        fields.Add(QStringLiteral("Authorization"), QLatin1String("Basic ") + Base64(User + QLatin1Char(':') + Pass));
    if (!ProxyUser.isEmpty() && !ProxyPass.isEmpty())
        fields.Add(QStringLiteral("Proxy-Authorization"),
                   QLatin1String("Basic ") + Base64(ProxyUser + QLatin1Char(':') + ProxyPass));
    if (holdsLineBreakOrNul(fields) || (Extras && holdsLineBreakOrNul(*Extras)) ||
        holdsLineBreakOrNul(requestLine.chopped(2))) {
        failTCP(OtherError);
        return;
    }
    QByteArray request = (requestLine + fields.Data() + (Extras ? Extras->Data() : QString())).toUtf8();
    request += CRLF;
    request += FormData;
    Write(request);
}

// ---- Receiving ----

void BasicHTTP::Event_DataAvailable()
{
    if (!Connected)
        return;
    armTimeout();
    Receive(ReadAll());
}

void BasicHTTP::Receive(const QByteArray& piece)
{
    m_in += piece;
    processIncoming();
}

bool BasicHTTP::findHeaderEnd(qsizetype* blockLength)
{
    // The header ends at the earliest blank line that has arrived, CR LF CR LF, CR CR or LF LF; its line end
    // is the one doubled there. (A body may hold blank lines of another kind after it.)
    qsizetype earliest = -1;
    for (const char* end : {"\r\n", "\r", "\n"}) {
        const qsizetype at = m_in.indexOf(QByteArray(end) + end);
        if (at >= 0 && (earliest < 0 || at < earliest)) {
            earliest = at;
            EndLine = end;
        }
    }
    *blockLength = earliest;
    return earliest >= 0;
}

void BasicHTTP::processIncoming()
{
    const quint64 generation = m_generation;
    while (Connected && generation == m_generation) {
        if (HeaderReceived) {
            if (m_in.isEmpty())
                return;
            QByteArray data;
            data.swap(m_in);
            AddToFile(data);
            return;
        }
        qsizetype length = 0;
        if (!findHeaderEnd(&length)) {
            if (m_in.size() > kMaxHeaderBytes)
                fail(QStringLiteral("Header too large!"), true);
            return;
        }
        if (length > kMaxHeaderBytes) {
            fail(QStringLiteral("Header too large!"), true);
            return;
        }
        const QByteArray block = m_in.left(length);
        m_in.remove(0, length + 2 * EndLine.size());
        if (!isCleanHeaderBlock(block, EndLine) || !isWellFormedHeaderBlock(block, EndLine)) {
            failTCP(OtherError);
            return;
        }
        HeaderReceived = true;
        progress(QStringLiteral("Receiving Data..."));
        ParseHeader(block);
        // ParseHeader has passed the bytes that came with the header on, restarted the object, ended the
        // request, or (after an informational status) waits for the next header block.
        if (HeaderReceived)
            return;
    }
}

void BasicHTTP::AddToFile(const QByteArray& data)
{
    // A body is exactly as long as announced, or ends where its chunks say: bytes beyond it are not part of it.
    QByteArray taken = data;
    if (IsChunked) {
        taken.truncate(m_chunks.Feed(data));
        if (m_chunks.state() == ChunkedFraming::State::Bad) {
            fail(QStringLiteral("Bad chunked body!"), true);
            return;
        }
    } else if (m_hasLength) {
        const qint64 room = Size - (Mode == 1 ? FileSize() : Buffer.size());
        if (data.size() > room)
            taken.truncate(qsizetype(qMax<qint64>(room, 0)));
    }
    const bool chunksEnded = IsChunked && m_chunks.state() == ChunkedFraming::State::Complete;
    if (Mode == 1) {
        const quint64 generation = m_generation;
        addToTarget(taken);
        if (chunksEnded && generation == m_generation && Connected)
            completeBody();
        return;
    }
    if (Mode == 2) {
        Buffer += taken;
        return;
    }
    Buffer += taken;
    if (Buffer.size() > kMaxPageBytes) {
        fail(QStringLiteral("Page too large!"), true);
        return;
    }
    if (DataProgress)
        DataProgress(Buffer.size(), Size, taken.size());
    if ((m_hasLength && Buffer.size() >= Size) || chunksEnded)
        FinishFile();
}

void BasicHTTP::FinishFile()
{
    stopTimers();
    progress(QStringLiteral("Download Complete!"));
    if (Connected)
        Cancel();
    if (Mode == 0) {
        if (PageReceived)
            PageReceived(Type, IsChunked ? ParseChunked(Buffer) : Buffer, ViaGrab);
        return;
    }
    if (!commitTarget()) {
        failWrite();
        return;
    }
    if (FileReceived)
        FileReceived(Type, File, ViaGrab);
}

// ---- Ends of a connection ----

void BasicHTTP::Event_Error(int code)
{
    ConnectionEnded(code, code == LostConnection && PeerClosedInOrder());
}

void BasicHTTP::ConnectionEnded(int code, bool closedInOrder)
{
    Connected = false;
    stopTimers();
    // Without a length the server's orderly close ends the body; a reset may have cut it anywhere, and a chunked
    // body ends with its own size-0 chunk, so a close before it cuts the body short.
    if (HeaderReceived && !m_hasLength && code == LostConnection && closedInOrder && !IsChunked) {
        completeBody();
        return;
    }
    failTCP(code);
}

void BasicHTTP::completeBody()
{
    if (Mode == 1 && !Buffer.isEmpty()) {
        m_writeFailed = false;
        WriteToFile(true);
        if (m_writeFailed)
            return;
    }
    FinishFile();
}

void BasicHTTP::failTCP(int code)
{
    stopTimers();
    Connected = false;
    Close();
    keepOrDiscardPartial();
    if (TCPError)
        TCPError(code);
    raiseCancelled();
}

void BasicHTTP::onTimeout()
{
    if (Address.isEmpty() && ServerAddress.isEmpty())
        return;
    failTCP(OtherError);
}

void BasicHTTP::fail(const QString& message, bool flag)
{
    Cancel();
    discardPartial();
    if (OperationError)
        OperationError(message, flag);
    raiseCancelled();
}

void BasicHTTP::raiseCancelled()
{
    if (Cancelled)
        Cancelled();
}

void BasicHTTP::progress(const QString& message)
{
    if (ProgressChange)
        ProgressChange(message);
}

void BasicHTTP::armTimeout()
{
    if (TimeoutMs > 0)
        m_timeout.start(TimeoutMs);
}

void BasicHTTP::stopTimers()
{
    m_timeout.stop();
    m_deadline.stop();
}

void BasicHTTP::Cancel()
{
    stopTimers();
    ReadAll();
    m_in.clear();
    Close();
    ServerAddress.clear();
    ServerPath.clear();
    ServerPort = 0;
    Connected = false;
}

void BasicHTTP::Stop()
{
    keepOrDiscardPartial();
    Cancel();
    progress(QStringLiteral("Download Cancelled"));
}

void BasicHTTP::Redirect(const QString& url)
{
    if (!ParseURL(url))
        return;
    Close();
    RememberSettings = true;
    Init();
    start(QStringLiteral("Looking Up Host..."));
}

void BasicHTTP::Authorize(const QString& user, const QString& password)
{
    if (Connected)
        Cancel();
    if (!ParseURL(OriginalURL))
        return;
    RememberSettings = true;
    Init();
    User = user;
    Pass = password;
    start(QStringLiteral("Looking Up Host..."));
}

void BasicHTTP::SetClient(const QString& name, double version)
{
    QString cleaned = name;
    cleaned.remove(QLatin1Char(' '));
    cleaned.remove(QLatin1Char('/'));
    Client = cleaned + QLatin1Char('/') + QString::number(version, 'f', 1);
}

void BasicHTTP::SetProxy(const QString& address, int port, const QString& user, const QString& password)
{
    ProxyAddress = address;
    ProxyPort = port;
    ProxyUser = user;
    ProxyPass = password;
}

void BasicHTTP::ClearProxy()
{
    SetProxy(QString(), 0, QString(), QString());
}

} // namespace platform
