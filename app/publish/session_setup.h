#pragma once
// FTP sessions of the browsers and folder actions: made from the Configs tab's fields as they stand on screen, or
// from a stored configuration, and the listing number their result is checked against. A session takes the server,
// login, password and folder as both programs read them back from the preferences file (control characters dropped,
// blanks trimmed at both ends), never the text as typed, which the fields and the configuration keep: blanks typed
// around a login would otherwise log on as another user than the uploads and the daemon do.
#include <QString>
#include <memory>

class FTPSessionClass;

namespace orrimo {

class Window1;

// A session with the Configs tab's server, login, password, time-out (its leading number, in whole seconds),
// passive flag and encoding.
std::shared_ptr<FTPSessionClass> NewConfigsTabSession(Window1& w);

// A session with configuration c's server, login, password, time-out, passive flag and encoding.
std::shared_ptr<FTPSessionClass> NewConfigurationSession(Window1& w, int c);

// Sets configuration c's server, login and password on the session, as both programs read them back.
void SetConfigurationLogin(FTPSessionClass& session, const Window1& w, int c);

// The Configs tab's path field, and configuration c's folder, as both programs read them back.
QString ConfigsTabFolder(Window1& w);
QString ConfigurationFolder(const Window1& w, int c);

// Records on the session's receiver the listing number (and the configuration, -1 for none) its result
// belongs to.
void SetListingNumber(FTPSessionClass& session, int number, int config);

} // namespace orrimo
