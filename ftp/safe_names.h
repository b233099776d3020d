#pragma once
// Checks on text that comes from outside before it becomes a local path or part of an FTP command.
// A name from a server listing is used only when it is one safe path component (platform::IsSafeComponent).
#include "platform/files/folder_item.h"

#include <QString>

// True when the text holds CR, LF or NUL (a command argument with one of them is never sent).
bool HasLineBreakOrNul(const QString& text);
