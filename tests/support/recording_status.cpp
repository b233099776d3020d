/*
 * Records how FTP commands end, then runs the test's hook, and finds the recorder that belongs to
 * a session.
 */
#include "support/recording_status.h"

#include <stdexcept>

namespace testsupport {

void RecordingStatus::Error_FTP(const QString& message)
{
    errors << message;
    m_last = message;
    // The hook comes last: it finds the message already recorded, and no member is touched after
    // it.
    if (onError)
        onError(message);
}

void RecordingStatus::Successful_FTP(const QString& message)
{
    successes << message;
    m_last = message;
    if (onSuccess)
        onSuccess(message);
}

FTPStatusFactory recordingFactory()
{
    return [](FTPSessionClass* session) { return std::make_unique<RecordingStatus>(session); };
}

RecordingStatus& recorderOf(FTPSessionClass& session)
{
    auto* recorder = dynamic_cast<RecordingStatus*>(session.FTPStatusInstance.get());
    if (!recorder)
        throw std::logic_error("the session has no recording receiver");
    return *recorder;
}

} // namespace testsupport
