/*
 * Turns Options into the command line of a Python FTP server, starts it and learns its port from
 * the first line it prints. Everything a test asks about later comes from log files that the
 * server writes in m_work, a folder apart from the FTP home in m_root. A failed start leaves
 * m_port at 0 and puts the reason together in m_error. The constructor blocks until one or the
 * other is known, and the destructor ends the process before the folders are removed.
 */
#include "support/ftp_test_server.h"

#include "support/address_patience.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace testsupport {

FtpTestServer::FtpTestServer() : FtpTestServer(Options()) {}

// The home folder's path has spaces in it, which is fine because QProcess hands over each list
// entry as one argument, with no shell to split it.
FtpTestServer::FtpTestServer(const Options& options) : m_options(options), m_root(QDir::tempPath() + "/ftp root XXXXXX")
{
    // "-W ignore" keeps Python's warnings out of stderr, which becomes part of errorText() when
    // the start fails.
    QStringList args = {"-W",
                        "ignore",
                        QStringLiteral(ORRIMO_TEST_SUPPORT_DIR) + "/ftp_server.py",
                        "--root",
                        m_root.path(),
                        "--user",
                        options.user,
                        "--password",
                        options.password,
                        "--transcript",
                        m_work.filePath("transcript.txt"),
                        "--uploads-log",
                        m_work.filePath("uploads.txt"),
                        "--failed-logons-log",
                        m_work.filePath("failed-logons.txt"),
                        "--encoding",
                        options.encoding,
                        "--host",
                        options.host,
                        "--port",
                        QString::number(options.port)};
    // From here on an option is passed only when it is set, so that the script's own default holds
    // otherwise.
    if (options.microsoft)
        args << "--microsoft";
    for (auto it = options.overrides.begin(); it != options.overrides.end(); ++it)
        args << "--override" << it.key() + "=" + it.value();
    // Each entry becomes one key=value argument: RETR -> 2.5 gives "--delay RETR=2.5".
    for (auto it = options.delays.begin(); it != options.delays.end(); ++it)
        args << "--delay" << it.key() + "=" + QString::number(it.value());
    if (options.holdData)
        args << "--hold-data";
    if (options.hostileNames)
        args << "--hostile-names";
    if (options.merge150And226)
        args << "--merge-150-226";
    if (options.acceptBefore150)
        args << "--accept-before-150";
    if (options.maxSessionsPerClient > 0)
        args << "--max-cons-per-ip" << QString::number(options.maxSessionsPerClient);
    if (!options.refusal.isEmpty())
        args << "--refusal" << options.refusal;
    if (options.resetRefused)
        args << "--reset-refused";
    if (options.refuseAtUser)
        args << "--refuse-at-user";
    if (options.refuseAtPass)
        args << "--refuse-at-pass";
    if (options.countAtPass)
        args << "--count-at-pass";
    if (options.holdRefusalsUntilQuit)
        args << "--hold-refusals-until-quit";
    if (options.closeListenerWhileFull)
        args << "--close-listener-while-full";
    for (const int n : options.holdGreetingOf)
        args << "--hold-greeting-of" << QString::number(n);
    if (options.refuseOnceAfterEnd)
        args << "--refuse-once-after-end";
    if (options.placeReleaseDelay > 0)
        args << "--place-release-delay" << QString::number(options.placeReleaseDelay);
    if (!options.holdStoreReplyUntil.isEmpty())
        args << "--hold-stor-reply-until" << options.holdStoreReplyUntil;
    if (options.storeReplyDelay > 0)
        args << "--stor-reply-delay" << QString::number(options.storeReplyDelay);
    for (auto it = options.moreUsers.begin(); it != options.moreUsers.end(); ++it)
        args << "--extra-user" << it.key() + "=" + it.value();
    for (auto it = options.userReplies.begin(); it != options.userReplies.end(); ++it)
        args << "--user-reply" << it.key() + "=" + it.value();
    // Unlike the other numbers, 0 counts as set here: it asks for an answer without delay, and
    // only a negative value leaves the script's default.
    if (options.authFailedDelay >= 0)
        args << "--auth-failed-delay" << QString::number(options.authFailedDelay);
    if (!options.authFailedText.isEmpty())
        args << "--auth-failed-text" << options.authFailedText;
    if (options.maxSessionsPerUser > 0)
        args << "--max-cons-per-user" << QString::number(options.maxSessionsPerUser);
    if (!options.userRefusal.isEmpty())
        args << "--user-refusal" << options.userRefusal;
    if (options.uploadBytesPerSecond > 0)
        args << "--upload-rate" << QString::number(options.uploadBytesPerSecond);
    // The byte count means nothing without the file that causes the pause, so the two are passed
    // together.
    if (!options.pauseUploadsWhile.isEmpty())
        args << "--pause-uploads-while" << options.pauseUploadsWhile << "--pause-upload-after"
             << QString::number(options.pauseUploadAfter);
    // Only a given port can be held by another run, so a free one (0) gets no patience. The script
    // takes whole seconds: 1500 ms would be passed as 1.
    const int patienceMs = options.port != 0 ? kAddressPatienceMs : 0;
    args << "--address-patience" << QString::number(patienceMs / 1000);

    m_process = std::make_unique<QProcess>();
    // With stderr in a file the server cannot block on a full pipe that nobody reads, and its
    // words are still there after it has ended.
    const QString errors = m_work.filePath("stderr.txt");
    m_process->setStandardErrorFile(errors);
    m_process->start("/usr/bin/python3", args);
    QByteArray out;
    // Output may come in pieces, so it is gathered until a whole line is there; a process that has
    // ended stops the wait early. The 20 s come on top of the patience, so that the script can
    // give up on the port and say why before this wait runs out.
    const bool started = waitUntil(
        [&] {
            out += m_process->readAllStandardOutput();
            return out.contains('\n') || m_process->state() == QProcess::NotRunning;
        },
        patienceMs + 20000);
    // "PORT 40123" and its line end give 40123: mid(5) drops the word and the space, trimmed() the
    // line end.
    if (started && out.startsWith("PORT ")) {
        m_port = out.mid(5).trimmed().toInt();
        return;
    }
    // The start has failed from here on. The message tells a timeout, a crash or a program that
    // could not be started, and an ordinary exit apart, since exitCode() means something only for
    // the last.
    m_error = QString("the FTP test server did not start on %1:%2: ").arg(options.host).arg(options.port);
    if (!started)
        m_error += "it did not listen within " + QString::number((patienceMs + 20000) / 1000) + " s. ";
    else if (m_process->exitStatus() == QProcess::CrashExit || m_process->error() == QProcess::FailedToStart)
        m_error += m_process->errorString() + ". ";
    else
        m_error += "it ended with exit code " + QString::number(m_process->exitCode()) + ". ";
    QFile file(errors);
    // Standard output is quoted too, as the server may have printed something other than its port.
    const QByteArray said = (out + (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray())).trimmed();
    // The end of the text is kept, because a Python traceback names the error in its last line.
    m_error += said.isEmpty() ? QStringLiteral("It wrote nothing.") : QString::fromUtf8(said.right(2000));
}

FtpTestServer::~FtpTestServer()
{
    // The process is killed and waited for, at most 5 s, while m_work and m_root still exist:
    // members are destroyed after this body, and the server may be writing there until it ends.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

namespace {

QStringList linesOf(const QString& path)
{
    QFile file(path);
    // A log that cannot be opened, such as one not written yet, reads as no lines.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

// The file is read anew on each call, so a test can call this again to see commands that came in
// since.
QStringList FtpTestServer::transcript() const
{
    return linesOf(m_work.filePath("transcript.txt"));
}

QStringList FtpTestServer::failedLogOns() const
{
    QStringList users = linesOf(m_work.filePath("failed-logons.txt"));
    // A line "failed tester" becomes "tester": the first 7 characters are cut without a check.
    for (QString& line : users)
        line.remove(0, QStringLiteral("failed ").size());
    return users;
}

QStringList FtpTestServer::uploadEnds() const
{
    return linesOf(m_work.filePath("uploads.txt"));
}

std::unique_ptr<FtpTestServer> FtpServerOnPort21(const QString& host, FtpTestServer::Options options)
{
    // These two replace whatever the caller set in its options; the rest is kept.
    options.host = host;
    options.port = 21;
    auto server = std::make_unique<FtpTestServer>(options);
    // EXPECT_TRUE records the failure but does not end the test, so the caller still gets a server
    // object, with isRunning() false.
    EXPECT_TRUE(server->isRunning()) << server->errorText().toStdString();
    return server;
}

} // namespace testsupport
