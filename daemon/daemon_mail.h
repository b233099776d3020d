#pragma once
// The notification mail of one configuration, sent by the daemon through the SMTP server chosen for this
// machine. The send goes on after the pass; its outcome reaches only the log:
//   the mail accepted      "Mail has been send"
//   a connection error     "Connection error:" + code (102: the server closed the connection before it
//                          accepted the mail)
//   a refusal by the server "SMTP server error" + code + ": " + the server's text
#include "daemon/daemon_globals.h"

namespace platform {
class SMTPSocket;
}

namespace orrimo::daemon {

// Composes and starts the mail of configuration j, then logs "Email sent to " + its recipient list as stored.
// Returns the socket, which deletes itself after its last event.
platform::SMTPSocket* SendDaemonNotification(Globals& g, int j);

} // namespace orrimo::daemon
