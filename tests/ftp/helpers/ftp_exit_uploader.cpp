// Uploads one file to 127.0.0.1:<port> (user "tester", password "secret") and ends the program normally (exit, with
// its handlers) at a given point of the upload: "accepted" as soon as the server has accepted the transfer, before a
// byte of the file is sent; a number once that many bytes have been handed to the data connection, between two of
// its chunks. The upload test checks that the server sees the upload cut, never an orderly end of a file it would
// take as whole.
#include "ftp/ftp_session.h"
#include "ftp/ftp_status.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdlib>

namespace {

class ExitPartWay : public FTPStatusClass
{
public:
    explicit ExitPartWay(qint64 bytes) : m_bytes(bytes) {}
    void Response_FTP(const QString& text) override
    {
        if (m_bytes < 0 && (text.startsWith(QLatin1String("150")) || text.startsWith(QLatin1String("125"))))
            std::exit(0);
    }
    void Progress_FTP(qint64 bytes) override
    {
        if (m_bytes >= 0 && bytes >= m_bytes)
            std::exit(0);
    }
    void Error_FTP(const QString&) override { std::exit(3); }
    void Successful_FTP(const QString&) override { std::exit(4); } // the whole file went: nothing to test
    void Status_FTP(const QString&) override {}

private:
    qint64 m_bytes; // -1: at the server's acceptance
};

// Alive until the program ends, as the sessions of the programs are.
std::shared_ptr<FTPSessionClass> g_session;

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    const int port = QByteArray(argv[1]).toInt();
    const QFileInfo file(QString::fromLocal8Bit(argv[2]));
    const QByteArray when(argv[3]);
    const qint64 bytes = when == "accepted" ? -1 : when.toLongLong();
    g_session = FTPSessionClass::Create(QStringLiteral("upload"), [bytes](FTPSessionClass* session) {
        auto receiver = std::make_unique<ExitPartWay>(bytes);
        receiver->Session = session;
        return receiver;
    });
    g_session->SetLoginInfo(QStringLiteral("127.0.0.1"), QStringLiteral("tester"), QStringLiteral("secret"));
    g_session->CommandPort = port;
    g_session->SetLocalDirectoryPathName(file.absolutePath() + QLatin1Char('/'));
    g_session->AddFileName(file.fileName());
    g_session->StartPutFile();
    return app.exec();
}
