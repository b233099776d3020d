#pragma once
// Control events that Qt widgets have no signal for: KeyDown (with a Boolean "handled" result),
// GotFocus and LostFocus. Each call installs a small event filter owned by the control.
#include <QString>
#include <QWidget>
#include <functional>

class QKeyEvent;

namespace gui {

// The key as text: Return is "\r" (13), the keypad's Enter "\x03", Tab "\t", Escape "\x1b",
// Backspace "\b", Delete "\x7f", the arrows 28 to 31; other keys give the text they type.
QString keyText(const QKeyEvent* event);

// `handler` returns true when it handled the key; the key then reaches the control no further.
void onKeyDown(QWidget* control, std::function<bool(const QString& key)> handler);
void onGotFocus(QWidget* control, std::function<void()> handler);
void onLostFocus(QWidget* control, std::function<void()> handler);
// LostFocus for a move of the focus to another control of the same window only: a popup menu opening (the
// control's own context menu), the menu bar taking the keys, or the window losing activation to another window
// leave the focus where it belongs and report nothing.
void onLostFocusToWindowControl(QWidget* control, std::function<void()> handler);

} // namespace gui
