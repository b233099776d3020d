#pragma once
// The end of a connection our side closed while some of its output had not yet gone to the system: the descriptor
// is held, and the rest handed over as the peer makes room, then closed in order. When the rest has not all gone
// within the limit below (or at a normal end of the program), the connection is reset instead: the peer learns that
// the stream was cut, never that it ended.
#include "platform/net/unsent_output_at_exit.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <deque>

namespace platform::net {

// How long a lingering close may take before it resets the connection: 60 s unless set otherwise (tests shorten it).
int LingeringCloseLimitMs();
void SetLingeringCloseLimitMs(int ms);

class LingeringClose : public QObject, private UnsentOutput
{
public:
    // Takes over `fd` and the output the system has not taken (the first piece from `offset`); the object deletes
    // itself once the connection has ended.
    static QPointer<LingeringClose> Start(int fd, std::deque<QByteArray> queued, qsizetype offset);
    // Resets the connection now; what was not handed over is dropped.
    void Abort();

private:
    LingeringClose(int fd, std::deque<QByteArray> queued, qsizetype offset);
    ~LingeringClose() override;
    int DescriptorWithUnsentOutput() const override { return m_finished ? -1 : m_fd; }
    void sendMore();
    void finish(bool handedOver);
    void end(bool handedOver);

    int m_fd;
    std::deque<QByteArray> m_queued;
    qsizetype m_offset;
    QSocketNotifier m_notifier;
    QTimer m_giveUp;
    bool m_finished = false;
};

} // namespace platform::net
