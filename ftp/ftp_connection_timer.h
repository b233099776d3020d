#pragma once
// The inactivity timer of an FTP session: single-shot with the session's time-out; when it runs out the session
// ends with "Error: The connection timed out. Ending session.". An upload on a slow link counts as active while the
// part of it the server has not received (our output and the system's send queue) still shrinks: while some of it
// is on its way the timer looks at it every second (or sooner, with a shorter time-out), and a look that finds it
// smaller counts as activity, so that the session ends one time-out after the link last moved.
#include "platform/timer/timer.h"

class FTPSessionClass;

class FTPConnectionTimer : public platform::Timer
{
    Q_OBJECT
public:
    explicit FTPConnectionTimer(FTPSessionClass* session);
    FTPSessionClass* Session; // the owning session (not owned)
    // Sets the countdown to its end `periodMs` from now, looking at an upload on its way every kLookMs meanwhile.
    void Start(int periodMs, bool uploadOnItsWay);

    static constexpr int kLookMs = 1000;

    void Event_Action();

private:
    double m_end = 0; // platform::Microseconds() at which the session has been idle for its time-out
};
