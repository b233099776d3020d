/*
 * Makes a session's asynchronous command a blocking call, with a local event loop that the success
 * or error callback ends.
 */
#include "bench/support/ftp_session_run.h"

#include "support/recording_status.h"

#include <QEventLoop>
#include <cstdio>

namespace benchsupport {

bool RunToEnd(FTPSessionClass& session, const std::function<void()>& start)
{
    QEventLoop loop;
    bool ok = false;
    testsupport::recorderOf(session).onSuccess = [&](const QString&) {
        ok = true;
        loop.quit();
    };
    testsupport::recorderOf(session).onError = [&](const QString& text) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        loop.quit();
    };
    // The command has to report its end from within the event loop: a quit() before exec() has no
    // effect, and the loop would wait on.
    start();
    loop.exec();
    return ok;
}

} // namespace benchsupport
