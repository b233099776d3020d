#pragma once
// Entering the "Upload preference" tab: the SMTP fields from the first SMTP server rule that fits the machine's
// address, then the tab filled for its configuration.
namespace orrimo {

class Window1;

// Fills EmailSMTP, EmailLogin, EmailPassword and EmailPort from the first fitting rule; with no rules, or none
// that fits, the four fields keep their text.
void ChooseAndFillSmtpFields(Window1& w);

// The filling of the tab on entering it: SMTP fields, insert buttons off, the tab for its configuration, the
// status timer on, carets at the start.
void EnterUploadTab(Window1& w);

} // namespace orrimo
