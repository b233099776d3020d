#pragma once
// The three buttons that insert a placeholder into the notification mail's subject or message: usable only while
// one of those two fields has the focus, so every other control of the tab disables them when it takes it.
namespace orrimo {

class Window1;

void DisableInsertButtons(Window1& w);

} // namespace orrimo
