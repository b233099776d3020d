#pragma once
// The modal message box with one button ("OK") that the programs show; tests replace it to read the message.
#include <QString>
#include <functional>

namespace gui {

// Shows `message` (plain text) and returns when the user has closed the box.
void MsgBox(const QString& message);

// Replaces the box (an empty function restores it).
void SetMessageBox(std::function<void(const QString& message)> box);

} // namespace gui
