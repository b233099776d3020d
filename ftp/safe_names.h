#pragma once
// Checks on text that comes from outside before it becomes a local path or part of an FTP command.
#include <QString>

// One safe path component: not empty, not "." or "..", no "/", no NUL or other control character.
bool IsSafeName(const QString& name);

// True when the text holds CR, LF or NUL (a command argument with one of them is never sent).
bool HasLineBreakOrNul(const QString& text);
