#pragma once
// Runs one command of an FTP session to its end, for the benchmarks' own side.
#include "ftp/ftp_session.h"

#include <functional>

namespace benchsupport {

// Calls `start` (which starts a command on `session`) and runs the event loop until the session reports the end;
// true on success, otherwise false with the session's text on standard error.
bool RunToEnd(FTPSessionClass& session, const std::function<void()>& start);

} // namespace benchsupport
