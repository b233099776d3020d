/*
 * Turns raw Qt events of a widget into plain callbacks. The public functions wrap their handler in
 * a lambda and pass it to install, which hangs an EventHook on the control. The hook picks out one
 * event type, and what the lambda returns decides whether Qt goes on delivering the event. A key
 * handler can thus stop a key, while the focus handlers just observe.
 */
#include "platform/gui/control_events.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>

namespace gui {

namespace {

class EventHook : public QObject
{
public:
    EventHook(QObject* parent, QEvent::Type type, std::function<bool(QEvent*)> fn)
        : QObject(parent), m_type(type), m_fn(std::move(fn))
    {}

protected:
    // The watched object is ignored because one hook may sit on both a control and its viewport.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != m_type)
            return false;
        return m_fn(event);
    }

private:
    QEvent::Type m_type;
    std::function<bool(QEvent*)> m_fn;
};

void install(QWidget* control, QEvent::Type type, std::function<bool(QEvent*)> fn)
{
    // As a child of the control the hook is deleted with it, so nobody has to remove it. A second
    // call for the same event adds another hook instead of replacing the first.
    auto* hook = new EventHook(control, type, std::move(fn));
    control->installEventFilter(hook);
    // Keys and focus of a scrolling field (a multi-line edit field) arrive at its viewport too.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(control); area && type == QEvent::KeyPress)
        area->viewport()->installEventFilter(hook);
}

} // namespace

QString keyText(const QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
        return QString(QChar(13));
    case Qt::Key_Enter:
        return QString(QChar(3));
    case Qt::Key_Tab:
    // Shift+Tab gives the same text as Tab, so a handler cannot tell them apart.
    case Qt::Key_Backtab:
        return QString(QChar(9));
    case Qt::Key_Escape:
        return QString(QChar(27));
    case Qt::Key_Backspace:
        return QString(QChar(8));
    case Qt::Key_Delete:
        return QString(QChar(127));
    case Qt::Key_Left:
        return QString(QChar(28));
    case Qt::Key_Right:
        return QString(QChar(29));
    case Qt::Key_Up:
        return QString(QChar(30));
    case Qt::Key_Down:
        return QString(QChar(31));
    default:
        return event->text();
    }
}

void onKeyDown(QWidget* control, std::function<bool(const QString& key)> handler)
{
    install(control, QEvent::KeyPress,
            [handler = std::move(handler)](QEvent* e) { return handler(keyText(static_cast<QKeyEvent*>(e))); });
}

void onGotFocus(QWidget* control, std::function<void()> handler)
{
    install(control, QEvent::FocusIn, [handler = std::move(handler)](QEvent*) {
        handler();
        // False lets the control do its own focus handling as well, such as showing its cursor.
        return false;
    });
}

void onLostFocus(QWidget* control, std::function<void()> handler)
{
    install(control, QEvent::FocusOut, [handler = std::move(handler)](QEvent*) {
        handler();
        return false;
    });
}

void onLostFocusToWindowControl(QWidget* control, std::function<void()> handler)
{
    install(control, QEvent::FocusOut, [handler = std::move(handler)](QEvent* e) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason &&
            reason != Qt::MenuBarFocusReason)
            handler();
        return false;
    });
}

} // namespace gui
