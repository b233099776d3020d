#pragma once
// The notification mail of one configuration after "Upload All" queued its calendars, sent with the mail
// settings shown on the "Upload preference" tab. The send goes on on the event loop; the socket deletes itself
// when it is done, and a failed send writes "Error when sending email" into the tab's message line, where the
// run's later messages keep it.
namespace platform {
class SMTPSocket;
}

namespace orrimo {

class Window1;

// Composes configuration c's mail and starts sending it; returns the socket (which deletes itself when done).
platform::SMTPSocket* SendConfigurationMail(Window1& w, int c);

} // namespace orrimo
