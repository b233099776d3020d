#pragma once
// The message line of each tab of the main window: the label where the tab's actions report what happened.
//   Configs "StaticText1"(6), Setup "StaticText1"(0), Local calendars "message_ics",
//   Upload preference "StaticText1"(8), Browse server "Message_remove".
class QLabel;

namespace orrimo {

class Window1;

// The message line of `tab` (a value of TabPanel1, see window_tabs.h); the Configs tab's for any other value.
QLabel* MessageLine(Window1& w, int tab);

} // namespace orrimo
