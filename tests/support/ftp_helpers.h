#pragma once
// Small helpers shared by the FTP tests.
#include "ftp/ftp_session.h"
#include "support/recording_status.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>

namespace testsupport {

// A session with a recording receiver, logged in to 127.0.0.1:port as user/password.
std::shared_ptr<FTPSessionClass> makeFtpSession(int port, const QString& user = "tester",
                                                const QString& password = "secret", const QString& id = "test");

// Spins the event loop until the session's current run has reported its `count`-th end (10 s hard limit).
bool waitForEnds(FTPSessionClass& session, int count = 1, int timeoutMs = 15000);

// Runs `steps` one after another, each started from inside the receiver's report (success or error) of the run
// before, as the programs chain open-session commands.
void chainCommands(FTPSessionClass& session, std::deque<std::function<void()>> steps);

// Writes a file and returns its path.
QString writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

// A block of pseudo-random bytes of the given size (fixed seed).
QByteArray randomBytes(qint64 size, quint32 seed = 7);

// The server's transcript with every "PORT h1,...,p2" shortened to "PORT" and without the NOOPs of the
// end-of-transfer wait (their number depends on how the 226 reply and the data connection's close interleave).
QStringList shortTranscript(const QStringList& transcript);
// An expected transcript in which "DATA" stands for the data-connection command: "PASV" or "PORT".
QStringList withDataCommand(QStringList expected, bool passive);

// Every file and folder below `root`, as relative path -> content (folders end with "/" and map to "").
QMap<QString, QByteArray> treeOf(const QString& root);

} // namespace testsupport
