#pragma once
// A result receiver for FTP tests that records every call, and can run a hook on a result (to chain the next
// command or drop the session from inside the call, as the programs do).
#include "ftp/ftp_session.h"
#include "ftp/ftp_status.h"
#include "support/qt_printers.h"

#include <QStringList>
#include <functional>
#include <vector>

namespace testsupport {

class RecordingStatus : public FTPStatusClass
{
public:
    explicit RecordingStatus(FTPSessionClass* session) { Session = session; }

    QStringList responses; // Response_FTP texts, in order
    QStringList statuses;  // Status_FTP texts
    std::vector<qint64> progress;
    QStringList successes;
    QStringList errors;
    std::function<void(const QString&)> onSuccess;
    std::function<void(const QString&)> onError;
    // Runs on every Response_FTP: a reply line or a command.
    std::function<void(const QString&)> onResponse;
    bool transcript = true; // whether it reads Response_FTP and Status_FTP (ReadsTranscript)

    int ends() const { return static_cast<int>(successes.size() + errors.size()); }
    QString lastEnd() const { return m_last; }

    void Error_FTP(const QString& message) override;
    void Progress_FTP(qint64 bytes) override { progress.push_back(bytes); }
    void Successful_FTP(const QString& message) override;
    void Response_FTP(const QString& text) override
    {
        responses << text;
        if (onResponse)
            onResponse(text);
    }
    void Status_FTP(const QString& text) override { statuses << text; }
    bool ReadsTranscript() const override { return transcript; }

private:
    QString m_last;
};

// The factory to pass to FTPSessionClass::Create.
FTPStatusFactory recordingFactory();

// The recorder of a session made with recordingFactory().
RecordingStatus& recorderOf(FTPSessionClass& session);

} // namespace testsupport
