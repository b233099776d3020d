#pragma once
// Opens an address in the user's default web browser. Only http and https addresses are opened; tests replace
// the opener to record what would be opened.
#include <QString>
#include <QUrl>
#include <functional>

namespace gui {

// Opens `address` when it is an http or https URL; false (and nothing opened) otherwise.
bool OpenURL(const QString& address);

// Replaces the browser call (an empty function restores it).
void SetURLOpener(std::function<void(const QUrl&)> opener);

} // namespace gui
