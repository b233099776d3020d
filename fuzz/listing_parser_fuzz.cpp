// libFuzzer harness: server listings from any bytes, read line by line for the server browser and whole for the
// tree walk, in the Unix form and in the DOS form.
#include "ftp/ftp_data_socket.h"
#include "ftp/ftp_session.h"

#include <QCoreApplication>
#include <QEvent>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString listing = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QString& line : FTPSessionClass::ListingLines(listing))
        FTPSessionClass::ParseDirListLine(line);
    for (const bool nt : {false, true}) {
        const std::shared_ptr<FTPSessionClass> session = FTPSessionClass::Create();
        session->NT = nt;
        session->CurrentWorkingDirectory = QStringLiteral("/www");
        session->DirList.emplace_back(QStringLiteral("/www"), QString());
        session->CurrentDirectoryIndex = 0;
        FTPDataSocket socket(session.get());
        socket.ParseDirectoryList(listing);
    }
    // What the program's event loop does between two listings: the releases and deletions posted meanwhile.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
