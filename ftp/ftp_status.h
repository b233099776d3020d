#pragma once
// FTPStatusClass: the result receiver of an FTP session.
//
// Every session creates its own receiver when it is constructed (and again on SetStatusReporting(true)) through
// a factory that the linking program registers once at start-up; the FTP library never knows the concrete
// receiver classes. A session without a factory runs and ends all the same and reports nothing.
//
// When each call comes:
//   Response_FTP  every reply line (before its step machine sees it) and every command step: the command as
//                 sent, "PASS" alone for a command containing "PASS", "FORCENOOP" for a forced NOOP, an empty
//                 text for a step that sends nothing; never for the local NOOP command itself.
//   Status_FTP    right after Response_FTP for each command step, with the step's status text.
//   Progress_FTP  after each chunk sent or received, with the byte count of the current file or listing.
//   Successful_FTP / Error_FTP  once per run (a full session, Logon, Logoff or one open-session command): the
//                 completion message or the failure text. The receiver may start the next open-session command
//                 or Logoff on `Session` from inside these two calls, or drop its own reference to the session.
// A receiver that has no use for Response_FTP and Status_FTP says so (ReadsTranscript): it gets neither, and a
// session keeps none of them for it, whatever the server sends.
// A run whose session holds its reports until log-on (FTPSessionClass::HoldReportsUntilLogon, as SessionQueue starts
// its sessions) reports nothing before it has logged on; a failure before that is reported later, with the run's
// earlier reports, or never when the run is started again.
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

class FTPSessionClass;

class FTPStatusClass
{
public:
    virtual ~FTPStatusClass() = default;

    // The session this receiver reports for. The session owns its receiver, so the pointer is valid for the
    // receiver's whole life. A receiver that wants to keep the session alive holds Session->shared_from_this().
    FTPSessionClass* Session = nullptr;

    virtual void Error_FTP(const QString& message) = 0;
    virtual void Progress_FTP(qint64 bytes) = 0;
    virtual void Successful_FTP(const QString& message) = 0;
    virtual void Response_FTP(const QString& text) = 0;
    virtual void Status_FTP(const QString& text) = 0;
    // Whether this receiver reads Response_FTP and Status_FTP.
    virtual bool ReadsTranscript() const { return true; }
};

// Creates the program's receiver for a session (the receiver's constructor stores the session in `Session`).
using FTPStatusFactory = std::function<std::unique_ptr<FTPStatusClass>(FTPSessionClass* session)>;

// Registers the program's receiver factory; sessions created afterwards use it. Pass an empty function to remove it.
void SetFTPStatusFactory(FTPStatusFactory factory);
const FTPStatusFactory& GetFTPStatusFactory();
