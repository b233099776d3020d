// The response side of BasicHTTP: the header block's verdict (ParseHeader), chunked bodies, redirections, and
// the file modes (Download, Grab, Resume, GetHeaders) with their writes.
#include "platform/http/basic_http.h"

#include "platform/files/descriptor_write.h"
#include "platform/files/open_in_place.h"
#include "platform/http/http_chunked.h"
#include "platform/http/http_module.h"

#include <optional>
#include <unistd.h>

namespace platform {

using HTTPModule::SameWord;

namespace {

// The codings that every field `name` of the list names, in order ("Transfer-Encoding: gzip, chunked"), in
// lower case and without parameters; "identity", which changes nothing, is left out.
QStringList codings(const HTTPHeaders& fields, QStringView name)
{
    QStringList out;
    for (int i = 1; i <= fields.Count(); ++i) {
        if (!SameWord(fields.Field[i], name))
            continue;
        for (const QString& item : fields.Value[i].split(QLatin1Char(','))) {
            const QString coding = item.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
            if (!coding.isEmpty() && coding != QLatin1String("identity"))
                out.append(coding);
        }
    }
    return out;
}

} // namespace

void BasicHTTP::ParseHeader(const QByteArray& block)
{
    const QString text = QString::fromLatin1(block);
    const QString endLine = QString::fromLatin1(EndLine);
    const qsizetype firstEnd = endLine.isEmpty() ? -1 : text.indexOf(endLine);
    const QString statusLine = firstEnd < 0 ? text : text.left(firstEnd);
    const int status = int(qMin<qint64>(HTTPModule::LeadingNumber(statusLine.section(QLatin1Char(' '), 1, 1)), 999));

    HTTPHeaders fields;
    if (firstEnd >= 0)
        fields.Parse(text.mid(firstEnd + endLine.size()), endLine);

    if (!((status >= 100 && status <= 399) || status == 401)) {
        Cancel();
        if (ProtocolError)
            ProtocolError(status, fields);
        raiseCancelled();
        return;
    }

    if (status < 200 && ++m_interimResponses > kMaxInterimResponses) {
        failTCP(OtherError);
        return;
    }
    if (!readContentLength(fields))
        return;

    const quint64 generation = m_generation;
    QString location;
    for (int i = 1; i <= fields.Count(); ++i) {
        const QString& name = fields.Field[i];
        const QString v = HTTPModule::Unquote(fields.Value[i].section(QLatin1Char(';'), 0, 0).trimmed()).trimmed();
        if (SameWord(name, u"Content-Type")) {
            Type = v;
        } else if (SameWord(name, u"Content-Range")) {
            if (Size == 0) {
                Size = HTTPModule::LeadingNumber(v.section(QLatin1Char('/'), 1, 1));
                m_hasLength = Size > 0;
            }
        } else if (SameWord(name, u"Location")) {
            if (status == 201 || (status >= 300 && status <= 399))
                location = v;
        } else if (SameWord(name, u"Transfer-Encoding")) {
            IsChunked = SameWord(v, u"chunked");
        } else if (SameWord(name, u"Set-Cookie")) {
            HTTPCookie cookie;
            if (cookie.Parse(fields.Value[i], CookieDomain, CookiePath, ServerPath) && CookieReceived)
                CookieReceived(cookie, cookie.Expired());
        } else if (SameWord(name, u"WWW-Authenticate")) {
            QString user;
            QString password;
            if (NeedAuthorization && NeedAuthorization(user, password)) {
                Cancel();
                if (++m_redirects > kMaxRedirects) {
                    fail(QStringLiteral("Too many redirections!"), true);
                    return;
                }
                Authorize(user, password);
                // The repeated request has started; nothing of the refused response is handled further.
                return;
            }
        }
        if (generation != m_generation || !Connected)
            return; // an event handler ended or restarted the request
    }

    // 204 and 304 never carry a body (RFC 9112, 6.3), nor does the answer to a header-only request.
    const bool bodyless = status == 204 || status == 304;
    const bool noBody =
        bodyless || ((Command == QLatin1String("HEAD") || Command == QLatin1String("OPTIONS")) && status >= 200);
    if (GotHeaders)
        GotHeaders(status, fields, status < 200, noBody);
    if (generation != m_generation || !Connected)
        return;

    if (status < 200) {
        // An informational answer: the final header block follows on the same connection.
        HeaderReceived = false;
        EndLine.clear();
        Type.clear();
        Size = 0;
        m_hasLength = false;
        IsChunked = false;
        return;
    }
    if (Command == QLatin1String("HEAD") || Command == QLatin1String("OPTIONS")) {
        Command.clear();
        Cancel();
        return;
    }
    if (status < 300) {
        FormData.clear();
        Command.clear();
    }
    if (!location.isEmpty()) {
        if (location.contains(QLatin1String("://")) && !HTTPModule::BeginsWith(location, u"http://")) {
            Cancel();
            if (BadRedirection)
                BadRedirection(location);
            raiseCancelled();
            return;
        }
        // A location that names a path on the same server ("/page") goes to the current host and port.
        if (location.startsWith(QLatin1Char('/')) && !location.startsWith(QLatin1String("//")))
            location = QLatin1String("http://") + ServerAddress +
                       (ServerPort == 80 ? QString() : QLatin1Char(':') + QString::number(ServerPort)) + location;
        const bool handled = HandleRedirection && HandleRedirection(location);
        if (generation != m_generation || !Connected)
            return;
        if (!handled) {
            // The redirecting response ends here, whether or not its location passes the URL check.
            Cancel();
            if (++m_redirects > kMaxRedirects) {
                fail(QStringLiteral("Too many redirections!"), true);
                return;
            }
            Redirect(location);
            return;
        }
    }
    if (ResumeSize > 0 && status != 206 && fields.Get(QStringLiteral("Content-Range")).isEmpty()) {
        Cancel();
        if (OperationError)
            OperationError(QStringLiteral("Server Doesn't Support Resuming"), true);
        raiseCancelled();
        return;
    }
    if (!readBodyFraming(fields, bodyless))
        return;
    if (Mode == 2) {
        if (Type.section(QLatin1Char('/'), 0, 0) == QLatin1String("text") || Type.isEmpty()) {
            File = FolderItem();
            Mode = 0;
        } else {
            Mode = 1;
        }
        ViaGrab = true;
    }
    if (!m_in.isEmpty()) {
        QByteArray data;
        data.swap(m_in);
        AddToFile(data);
    }
    // An announced empty body is complete at once.
    if (generation == m_generation && Connected && m_hasLength && Size == (Mode == 1 ? FileSize() : Buffer.size()))
        FinishFile();
}

bool BasicHTTP::readContentLength(const HTTPHeaders& fields)
{
    // "Content-Length: 42"; a list of equal values ("42, 42") or repeated equal fields name one length.
    std::optional<qint64> length;
    bool bad = false;
    for (int i = 1; i <= fields.Count() && !bad; ++i) {
        if (!SameWord(fields.Field[i], u"Content-Length"))
            continue;
        for (const QString& item : fields.Value[i].split(QLatin1Char(','))) {
            const QString digits = item.trimmed();
            bool ok = !digits.isEmpty() && digits.size() <= 15;
            for (const QChar c : digits)
                ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
            const qint64 value = ok ? digits.toLongLong() : -1;
            if (!ok || (length && *length != value)) {
                bad = true;
                break;
            }
            length = value;
        }
    }
    if (bad) {
        fail(QStringLiteral("Bad Content-Length!"), true);
        return false;
    }
    m_hasLength = length.has_value();
    if (length) {
        Size = *length;
        if (ResumeSize > 0)
            Size += ResumeSize;
    }
    return true;
}

bool BasicHTTP::readBodyFraming(const HTTPHeaders& fields, bool bodyless)
{
    if (bodyless) {
        // Whatever else arrives is not part of the response, which is complete as it stands.
        IsChunked = false;
        Size = 0;
        m_hasLength = true;
        m_in.clear();
        return true;
    }
    // The request asks for no coding; one that came anyway would hand over bytes that are not the page.
    const QStringList transfer = codings(fields, u"Transfer-Encoding");
    if (!transfer.isEmpty() && transfer != QStringList{QStringLiteral("chunked")}) {
        fail(QStringLiteral("Unsupported Transfer-Encoding!"), true);
        return false;
    }
    if (!codings(fields, u"Content-Encoding").isEmpty()) {
        fail(QStringLiteral("Unsupported Content-Encoding!"), true);
        return false;
    }
    IsChunked = !transfer.isEmpty();
    if (IsChunked) {
        // The chunks say where the body ends; a length sent beside them does not count (RFC 9112, 6.3).
        Size = 0;
        m_hasLength = false;
        m_chunks = ChunkedFraming();
    }
    return true;
}

QByteArray BasicHTTP::ParseChunked(const QByteArray& body)
{
    return Dechunk(body).data;
}

// ---- File modes ----

void BasicHTTP::Download(const QString& url, const FolderItem& file)
{
    m_redirects = 0;
    if (!ParseURL(url))
        return;
    Init();
    File = file;
    Mode = 1;
    start(QStringLiteral("Looking Up Host..."));
}

void BasicHTTP::Grab(const QString& url, const FolderItem& file)
{
    m_redirects = 0;
    if (!ParseURL(url))
        return;
    Init();
    File = file;
    Mode = 2;
    start(QStringLiteral("Looking Up Host..."));
}

void BasicHTTP::Resume(const QString& url, const FolderItem& file)
{
    m_redirects = 0;
    if (!ParseURL(url))
        return;
    Init();
    File = file;
    if (file.Exists() && file.Length() > 0) {
        ResumeSize = file.Length();
        Extras->Remove(QStringLiteral("Range"));
        Extras->Add(QStringLiteral("Range"), QStringLiteral("bytes=") + QString::number(ResumeSize) + QLatin1Char('-'));
    }
    Mode = 1;
    start(QStringLiteral("Looking Up Host..."));
}

void BasicHTTP::GetHeaders(const QString& url)
{
    m_redirects = 0;
    if (!ParseURL(url))
        return;
    Init();
    Command = QStringLiteral("HEAD");
    start(QStringLiteral("Looking Up Host..."));
}

void BasicHTTP::addToTarget(const QByteArray& data)
{
    Buffer += data;
    const qint64 received = FileSize();
    if (Size < received)
        Size = 0;
    if (DataProgress)
        DataProgress(received, Size, data.size());
    if (Buffer.size() >= BufferSize || (Size > 0 && received == Size))
        WriteToFile(false);
}

qint64 BasicHTTP::FileSize() const
{
    if (m_newFile || m_resumedFile)
        return m_written + Buffer.size();
    if (ResumeSize > 0 && !File.isNull())
        return File.Length() + Buffer.size();
    return Buffer.size();
}

bool BasicHTTP::openTarget()
{
    if (m_newFile || m_resumedFile)
        return true;
    if (File.isNull())
        return false;
    if (ResumeSize > 0) {
        // A resumed download appends to the file in place, never through a symbolic link at its name.
        m_resumedFile = OpenRegularFileInPlace(File.path(), QIODevice::WriteOnly | QIODevice::Append);
        if (!m_resumedFile)
            return false;
        m_written = m_resumedFile->size();
        return true;
    }
    // A new download goes to a temporary file beside the target, which it replaces once complete; it keeps the
    // mode of the file replaced, and a new file gets the usual mode for the process's umask.
    auto file = std::make_unique<AtomicSave>(File.path(), AtomicSave::kModeOfReplacedFile);
    if (!file->open())
        return false;
    m_written = 0;
    m_newFile = std::move(file);
    return true;
}

bool BasicHTTP::writeTarget(const QByteArray& bytes)
{
    if (!openTarget())
        return false;
    return m_newFile ? m_newFile->write(bytes) : WriteAll(int(m_resumedFile->handle()), bytes);
}

void BasicHTTP::WriteToFile(bool final)
{
    if (!writeTarget(Buffer)) {
        failWrite();
        return;
    }
    m_written += Buffer.size();
    Buffer.clear();
    if (Size > 0 && m_written == Size) {
        FinishFile();
        return;
    }
    if (FileUpdated)
        FileUpdated(File, final);
}

bool BasicHTTP::commitTarget()
{
    if (!openTarget())
        return false;
    bool ok = true;
    if (m_newFile)
        ok = m_newFile->commit();
    else
        ok = ::fsync(int(m_resumedFile->handle())) == 0;
    m_newFile.reset();
    m_resumedFile.reset();
    return ok;
}

void BasicHTTP::discardPartial()
{
    m_newFile.reset(); // an uncommitted save removes its temporary file, leaving the target as it was
    m_resumedFile.reset();
    m_written = 0;
}

void BasicHTTP::keepOrDiscardPartial()
{
    if (Mode == 1 && HeaderReceived && ResumeSize > 0 && !Buffer.isEmpty()) {
        if (writeTarget(Buffer)) {
            if (FileUpdated)
                FileUpdated(File, true);
        }
        Buffer.clear();
    }
    discardPartial();
}

void BasicHTTP::failWrite()
{
    m_writeFailed = true;
    Cancel();
    discardPartial();
    if (OperationError)
        OperationError(QStringLiteral("Unable to write to file!"), false);
    raiseCancelled();
}

} // namespace platform
