#pragma once
// Small helpers shared by the FTP tests.
#include "ftp/ftp_session.h"
#include "support/recording_status.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace testsupport {

// A session with a recording receiver, logged in to 127.0.0.1:port as user/password.
std::shared_ptr<FTPSessionClass> makeFtpSession(int port, const QString& user = "tester",
                                                const QString& password = "secret", const QString& id = "test");

// Spins the event loop until the session's current run has reported its `count`-th end (10 s hard limit).
bool waitForEnds(FTPSessionClass& session, int count = 1, int timeoutMs = 15000);

// Writes a file and returns its path.
QString writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

// A block of pseudo-random bytes of the given size (fixed seed).
QByteArray randomBytes(qint64 size, quint32 seed = 7);

} // namespace testsupport
