#include "app/startup/window_quit.h"

#include "app/publish/message_join.h"
#include "app/publish/upload_quit.h"
#include "app/startup/prefs_save.h"
#include "app/window/message_lines.h"
#include "app/window/window1.h"
#include "platform/gui/message_box.h"
#include "platform/gui/tab_panel.h"

#include <QLabel>

namespace orrimo {

namespace {

// How often the waiting window looks whether its uploads have answered.
constexpr int kCheckMs = 100;

QLabel* shownMessageLine(Window1& w)
{
    return MessageLine(w, w.TabPanel1()->Value());
}

} // namespace

WindowQuit::WindowQuit(Window1& w) : QObject(&w), m_w(w)
{
    m_check.setInterval(kCheckMs);
    connect(&m_check, &QTimer::timeout, this, [this] { checkWait(); });
}

bool WindowQuit::Request(Cause cause)
{
    if (m_state == State::Ended)
        return true;
    if (m_state == State::Waiting)
        return false;
    m_cause = cause;
    m_state = State::Waiting;
    DropUnstartedUploads(m_w);
    m_w.Event_Close();
    if (!UploadRunBusy(m_w)) {
        m_state = State::Ended;
        return true;
    }
    beginWait();
    return false;
}

void WindowQuit::beginWait()
{
    m_w.content()->setEnabled(false);
    // What the line said before goes, but for a failed save.
    QLabel* line = shownMessageLine(m_w);
    line->setText(JoinMessages(line->text().startsWith(kPrefsNotSaved) ? line->text() : QString(),
                               kWaitingForUploads));
    m_check.start();
}

void WindowQuit::showWaiting()
{
    // A result of the run may have written the line meanwhile: the wait is said after it.
    QLabel* line = shownMessageLine(m_w);
    if (!line->text().endsWith(kWaitingForUploads))
        line->setText(JoinMessages(line->text(), kWaitingForUploads));
}

void WindowQuit::checkWait()
{
    if (UploadRunBusy(m_w)) {
        showWaiting();
        return;
    }
    m_check.stop();
    QString failure;
    if (!SavePrefs(m_w, &failure) && !failure.isEmpty())
        ShowFailedSaveAtEnd(m_w, failure);
    m_state = State::Ended;
    m_w.close();
}

void ShowFailedSaveAtEnd(Window1& w, const QString& failure)
{
    if (w.QuitAskedBySignal())
        shownMessageLine(w)->setText(kPrefsNotSaved + FailureReason(failure));
    else
        gui::MsgBox(kPrefsNotSaved + failure);
}

} // namespace orrimo
