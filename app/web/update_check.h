#pragma once
// The start-up update check of the main window: its HTTP client BasicHTTP1, which fetches the version page
// once per start (Window1::RequestVersionPage) and, when the page names a newer version, announces it in
// Newversion and opens an update window (Window1::BasicHTTP1_PageReceived). Failures show nothing.
namespace platform {
class BasicHTTP;
}

namespace orrimo {

class Window1;

// Makes the window's client (a child of the window) and binds its only event, PageReceived.
platform::BasicHTTP* CreateUpdateClient(Window1& window);

} // namespace orrimo
