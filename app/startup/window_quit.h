#pragma once
// The end of the main window: its close box, File > Quit (Ctrl+Q), and SIGTERM, SIGINT or SIGHUP (a logout) alike.
//
// The first request drops the uploads of "Upload All" that have not started (their calendars keep their dates and
// stay due), then runs the window's Close event, which stores the tab shown and saves the preferences file. With
// uploads still running or a notification mail still sending, the window does not end yet: its controls are
// disabled and the message line of the tab shown says that it waits for its uploads; once every running upload has
// answered and every mail has ended (each within its own time-out), it saves again, so that the run's dates are in
// the file, and ends. Further requests change nothing meanwhile. With nothing running it ends at once.
//
// When a signal asked first, a failed save is shown on the message line of the tab shown, never in a message box
// (nobody is there to click it at a logout).
#include <QObject>
#include <QString>
#include <QTimer>

namespace orrimo {

class Window1;

inline const QString kWaitingForUploads = QStringLiteral("Quitting once the uploads in progress have ended...");

class WindowQuit : public QObject
{
public:
    enum class Cause { Close, Signal };

    explicit WindowQuit(Window1& w);

    // Asks the window to end. True when it may end now; false while it waits for its uploads.
    bool Request(Cause cause);
    // Whether the first request came from a signal.
    bool AskedBySignal() const { return m_state != State::Running && m_cause == Cause::Signal; }
    bool Waiting() const { return m_state == State::Waiting; }

private:
    enum class State { Running, Waiting, Ended };

    void beginWait();
    void checkWait();
    void showWaiting();

    Window1& m_w;
    State m_state = State::Running;
    Cause m_cause = Cause::Close;
    QTimer m_check;
};

// Says that the save at the window's end failed: in a message box, or on the message line of the tab shown when a
// signal asked for the end.
void ShowFailedSaveAtEnd(Window1& w, const QString& failure);

} // namespace orrimo
