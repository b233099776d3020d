/*
 * Builds FTP sessions that report to a recording receiver, and waits for or chains their runs
 * through that receiver. The file helpers write, read and list content so that a test can compare
 * what was transferred. The transcript helpers bring the received and the expected command lists
 * to one form, free of ports and of NOOPs.
 */
#include "support/ftp_helpers.h"

#include "support/wait.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace testsupport {

std::shared_ptr<FTPSessionClass> makeFtpSession(int port, const QString& user, const QString& password,
                                                const QString& id)
{
    auto session = FTPSessionClass::Create(id, recordingFactory());
    session->SetLoginInfo("127.0.0.1", user, password);
    session->CommandPort = port;
    session->SetTimeoutSeconds(10);
    return session;
}

bool waitForEnds(FTPSessionClass& session, int count, int timeoutMs)
{
    return waitUntil([&] { return recorderOf(session).ends() >= count; }, timeoutMs);
}

void chainCommands(FTPSessionClass& session, std::deque<std::function<void()>> steps)
{
    // Both callbacks hold a copy of the lambda but share this one queue, so a step is taken once,
    // whichever report comes.
    auto queue = std::make_shared<std::deque<std::function<void()>>>(std::move(steps));
    auto next = [queue](const QString&) {
        if (queue->empty())
            return;
        // Taken off the queue before it runs: a step whose run reports at once comes back here and
        // must find the next step in front.
        auto step = queue->front();
        queue->pop_front();
        step();
    };
    // Only the callbacks are set here; the first step waits for the report of a run that the
    // caller starts.
    recorderOf(session).onSuccess = next;
    recorderOf(session).onError = next;
}

QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives the same empty array as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray randomBytes(qint64 size, quint32 seed)
{
    // The sequence depends on the seed alone, so a shorter block is the beginning of a longer one
    // with the same seed.
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(generator.generate() & 0xFF);
    return bytes;
}

QStringList shortTranscript(const QStringList& transcript)
{
    QStringList out;
    for (const QString& line : transcript)
        if (line != "NOOP")
            out << (line.startsWith("PORT ") ? QStringLiteral("PORT") : line);
    return out;
}

QStringList withDataCommand(QStringList expected, bool passive)
{
    for (QString& line : expected)
        if (line == "DATA")
            line = passive ? "PASV" : "PORT";
    return expected;
}

QMap<QString, QByteArray> treeOf(const QString& root)
{
    QMap<QString, QByteArray> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = QDir(root).relativeFilePath(path);
        // isDir() follows links, so a link to a folder is told apart here: it is entered without
        // the "/" and with the empty content readFile gives for a folder.
        if (info.isDir() && !info.isSymLink())
            tree.insert(relative + "/", QByteArray());
        else
            tree.insert(relative, readFile(path));
    }
    return tree;
}

} // namespace testsupport
