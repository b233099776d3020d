#pragma once
// Server paths ("/" separated).
#include <QString>

// No doubled "/", no trailing "/" but for the root itself.
QString NormaliseServerPath(const QString& path);

// A folder a tree deletion may walk: not empty, not "/", no "." or ".." component.
bool IsDeletableServerFolder(const QString& path);

// Joins a folder and a name with exactly one "/" between them.
QString JoinServerPath(const QString& folder, const QString& name);
