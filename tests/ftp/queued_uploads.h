#pragma once
// Uploads handed to one SessionQueue, each from a local file of its own, with recording receivers, against a
// pyftpdlib test server (or another server on loopback).
#include "ftp/session_queue.h"
#include "support/ftp_helpers.h"
#include "support/ftp_test_server.h"
#include "support/recording_status.h"
#include "support/wait.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

namespace testsupport {

struct Account
{
    QString user;
    QString password;
    QString folder; // the server folder, as a configuration gives it
    QString address = QStringLiteral("127.0.0.1");
};

// The session reported one success, that of a completed upload (its errors, if any, in the failure's message).
inline void expectUploaded(const RecordingStatus& r)
{
    EXPECT_EQ(r.successes, QStringList{QStringLiteral("File Transfer Complete.")})
        << r.errors.join(QLatin1Char('|')).toStdString();
}

class QueuedUploads
{
public:
    explicit QueuedUploads(const FtpTestServer& server, int perServer = ftp::SessionQueue::kPerServer,
                           int total = ftp::SessionQueue::kTotal)
        : QueuedUploads(server.port(), perServer, total)
    {}
    // Uploads to another server on 127.0.0.1:port.
    explicit QueuedUploads(int port, int perServer = ftp::SessionQueue::kPerServer,
                           int total = ftp::SessionQueue::kTotal)
        : queue(perServer, total), m_port(port)
    {}

    std::shared_ptr<FTPSessionClass> add(const Account& account, const QString& name, const QByteArray& bytes)
    {
        const QString folder = m_local.filePath(QString::number(m_sessions.size()));
        QDir().mkpath(folder);
        writeFile(folder + QLatin1Char('/') + name, bytes);
        auto s = makeFtpSession(m_port, account.user, account.password, name);
        s->ServerAddress = account.address;
        s->SetServerDirectoryPathName(account.folder);
        s->SetLocalFolderItem(folder + QLatin1Char('/') + name);
        s->SetTimeoutSeconds(20);
        m_sessions.push_back(s);
        return s;
    }

    void startAll()
    {
        for (const auto& s : m_sessions)
            queue.Start(s, &FTPSessionClass::StartPutFile);
    }

    // Waits until every session has answered and the queue holds nothing more.
    bool finish(int timeoutMs = 60000)
    {
        return waitUntil(
            [&] {
                for (const auto& s : m_sessions)
                    if (recorderOf(*s).ends() == 0)
                        return false;
                return queue.Running() == 0 && queue.Waiting() == 0;
            },
            timeoutMs);
    }

    const std::vector<std::shared_ptr<FTPSessionClass>>& sessions() const { return m_sessions; }

    ftp::SessionQueue queue;

private:
    int m_port;
    QTemporaryDir m_local;
    std::vector<std::shared_ptr<FTPSessionClass>> m_sessions;
};

} // namespace testsupport
