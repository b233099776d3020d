/*
 * Fills the callbacks of an HTTP client with lambdas that append to one log, which tests query by
 * the start of its lines. Bodies and headers are kept beside the log, and the callbacks that need
 * an answer take it from fields the test sets. The lambdas hold the recorder's address, so it must
 * outlive the client's last call.
 */
#pragma once
// Records every event of a BasicHTTP object as one line of text, in order, for the HTTP client's tests.
#include "platform/http/basic_http.h"

#include <QStringList>

namespace testsupport {

// A copy takes the log so far, but the callbacks go on writing to the original.
struct HttpRecorder
{
    QStringList log;
    // The latest body only; pages keeps them all, in order of arrival.
    QByteArray page;
    QList<QByteArray> pages;
    QList<platform::HTTPHeaders> headers;
    // Answers to NeedAuthorization and HandleRedirection.
    QString authUser;
    QString authPassword;
    // Read when the callback runs, so a test may change it between two redirections.
    bool handleRedirection = false;

    // Replaces whatever was assigned to these callbacks before.
    explicit HttpRecorder(platform::BasicHTTP& http)
    {
        http.Cancelled = [this] { log << QStringLiteral("Cancelled"); };
        http.DataProgress = [this](qint64 received, qint64 total, qint64 last) {
            log << QStringLiteral("Data %1/%2/%3").arg(received).arg(total).arg(last);
        };
        http.FileReceived = [this](const QString& type, const platform::FolderItem& file, bool viaGrab) {
            log << QStringLiteral("FileReceived %1 %2 %3").arg(type, file.Name()).arg(viaGrab);
        };
        // Flags are logged as 1 or 0: status 200 with info false and noBody true gives "GotHeaders
        // 200 0 1".
        http.GotHeaders = [this](int status, const platform::HTTPHeaders& fields, bool info, bool noBody) {
            headers.append(fields);
            log << QStringLiteral("GotHeaders %1 %2 %3").arg(status).arg(info).arg(noBody);
        };
        http.HandleRedirection = [this](const QString& location) {
            log << QStringLiteral("HandleRedirection ") + location;
            return handleRedirection;
        };
        http.OperationError = [this](const QString& message, bool flag) {
            log << QStringLiteral("OperationError %1 %2").arg(message).arg(flag);
        };
        http.PageReceived = [this](const QString& type, const QByteArray& p, bool viaGrab) {
            page = p;
            pages.append(p);
            log << QStringLiteral("Page %1 %2").arg(type).arg(viaGrab);
        };
        // Logged without an event name before it, so a test looks for the message text itself.
        http.ProgressChange = [this](const QString& message) { log << message; };
        http.ProtocolError = [this](int status, const platform::HTTPHeaders&) {
            log << QStringLiteral("ProtocolError %1").arg(status);
        };
        http.TCPError = [this](int code) { log << QStringLiteral("TCPError %1").arg(code); };
        http.FileUpdated = [this](const platform::FolderItem& file, bool final) {
            log << QStringLiteral("FileUpdated %1").arg(final);
        };
        // An empty authUser, the default, makes this return false, which declines to give
        // credentials.
        http.NeedAuthorization = [this](QString& user, QString& password) {
            log << QStringLiteral("NeedAuthorization");
            user = authUser;
            password = authPassword;
            return !authUser.isEmpty();
        };
        http.SockConnected = [this] { log << QStringLiteral("SockConnected"); };
        http.BadRedirection = [this](const QString& location) { log << QStringLiteral("BadRedirection ") + location; };
    }

    // The request has ended: delivered, failed or refused.
    bool ended() const
    {
        // "Cancelled" must be the whole line; the other two carry a type and a flag, so only their
        // start is compared.
        for (const QString& line : log) {
            if (line.startsWith(QLatin1String("Page")) || line == QLatin1String("Cancelled") ||
                line.startsWith(QLatin1String("FileReceived")))
                return true;
        }
        return false;
    }
    bool has(const QString& prefix) const
    {
        // A longer prefix narrows the match: "GotHeaders 4" finds any status that begins with 4.
        for (const QString& line : log) {
            if (line.startsWith(prefix))
                return true;
        }
        return false;
    }
    int count(const QString& prefix) const
    {
        // With "Data 5/9/5", "Data 9/9/4" and "Page text 0" in the log, the prefix "Data" gives 2.
        int n = 0;
        for (const QString& line : log)
            n += line.startsWith(prefix) ? 1 : 0;
        return n;
    }
};

// Counts the socket's data events, so that a test can tell that a piece has been looked at.
class CountingHTTP : public platform::BasicHTTP
{
public:
    int dataEvents = 0;

protected:
    void Event_DataAvailable() override
    {
        // Counted before the base class handles the event, so callbacks it fires already see the
        // new number.
        ++dataEvents;
        BasicHTTP::Event_DataAvailable();
    }
};

} // namespace testsupport
