#pragma once
// The inactivity timer of an FTP session: single-shot with the session's time-out; when it runs out the session
// ends with "Error: The connection timed out. Ending session.".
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
