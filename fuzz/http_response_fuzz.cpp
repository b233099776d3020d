// libFuzzer harness: an HTTP response made of any bytes, received by the client in pieces cut anywhere (status
// line, header block, interim responses, length-delimited, chunked or close-delimited bodies), then the server's
// close. The last input byte chooses the request: a page (as the update check asks), a file download, or a
// header-only request; and whether the server's close is orderly or a reset. Redirections and authentication requests
// are answered as handled, so that no connection is ever made. Each request ends at most once, and a page or a request
// for one always ends.
#include "input_chunks.h"
#include "platform/http/basic_http.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <cstdlib>

namespace {

QTemporaryDir* gFolder = nullptr;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// The client, fed from here instead of from its socket.
class FedHTTP : public platform::BasicHTTP
{
public:
    using BasicHTTP::ConnectionEnded;
    using BasicHTTP::Receive;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    gFolder = new QTemporaryDir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t request = data[size - 1] % 3;               // 0 page, 1 file, 2 header only
    const bool closedInOrder = (data[size - 1] / 3) % 2 == 0; // else the server resets the connection
    const QList<QByteArray> pieces = CutIntoChunks(data, size - 1);

    FedHTTP http;
    int ends = 0;
    qsizetype pageSize = -1;
    http.PageReceived = [&](const QString&, const QByteArray& page, bool) {
        ++ends;
        pageSize = page.size();
    };
    http.FileReceived = [&](const QString&, const platform::FolderItem&, bool) { ++ends; };
    http.Cancelled = [&] { ++ends; };
    http.HandleRedirection = [](const QString&) { return true; };
    http.NeedAuthorization = [](QString&, QString&) { return false; };

    check(http.ParseURL(QStringLiteral("http://127.0.0.1:8080/version.txt")));
    http.Init();
    if (request == 1) {
        http.Mode = 1;
        http.File = platform::FolderItem(gFolder->filePath(QStringLiteral("download.bin")));
    } else if (request == 2) {
        http.Command = QStringLiteral("HEAD");
    }
    http.Connected = true; // as after the connection and the request

    for (const QByteArray& piece : pieces) {
        if (!http.Connected)
            break;
        http.Receive(piece);
    }
    if (http.Connected)
        http.ConnectionEnded(platform::TCPSocket::LostConnection, closedInOrder); // the server closes

    check(ends <= 1);
    if (request != 2)
        check(ends == 1);
    check(pageSize <= platform::BasicHTTP::kMaxPageBytes);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
