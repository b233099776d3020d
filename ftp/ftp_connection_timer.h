#pragma once
// The inactivity timer of an FTP session: single-shot with the session's time-out; when it runs out the session
// ends with "Error: The connection timed out. Ending session.". An upload on a slow link counts as active while the
// part of it the server has not received (our output and the system's send queue) still shrinks: when the timer
// runs out and that part is smaller than when it was set, it is set again, so that a link that stops moving ends
// the session between one and two time-outs after it last moved.
#include "platform/timer/timer.h"

class FTPSessionClass;

class FTPConnectionTimer : public platform::Timer
{
    Q_OBJECT
public:
    explicit FTPConnectionTimer(FTPSessionClass* session);
    FTPSessionClass* Session; // the owning session (not owned)

    void Event_Action();
};
