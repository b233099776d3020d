#pragma once
// Drops a reference from the event loop, after the handler or call that asked for it has returned.
//
// The references wait in a holder object that is a child of the application object, so whatever is still
// waiting when the program ends is released while the application is being destroyed but before Qt tears
// down its event queues (releasing a session from inside that teardown would destroy its sockets while Qt
// holds the queue's lock).
#include <memory>

namespace ftp {

void ReleaseLater(std::shared_ptr<void> reference);

} // namespace ftp
