/*
 * Builds FTP sessions from either the fields on screen or the stored lists of a configuration, and
 * gives callers the folder in the same cleaned form. Both builders set login, time-out, passive
 * flag and encoding in turn and return a session that has not been started. The caller then sets
 * the directory and ID and starts it. Text passes through RemoveSC on its way to the session,
 * while the fields and lists themselves are left unchanged.
 */
#include "app/publish/session_setup.h"

#include "app/publish/ftp_status_receiver.h"
#include "app/window/window1.h"
#include "common/leading_number.h"
#include "common/server_encoding.h"
#include "common/text_clean.h"
#include "ftp/ftp_session.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace orrimo {

namespace {
QString field(Window1& w, const char* name)
{
    return w.control<QLineEdit>(QString::fromLatin1(name))->text();
}

// A field's text as the preferences file gives it back to both programs once stored.
QString storedForm(Window1& w, const char* name)
{
    return RemoveSC(field(w, name));
}
} // namespace

std::shared_ptr<FTPSessionClass> NewConfigsTabSession(Window1& w)
{
    auto session = FTPSessionClass::Create();
    session->SetLoginInfo(storedForm(w, "iPHPServer"), storedForm(w, "iPHPLogin"), storedForm(w, "iPHPpassword"));
    // The raw text is enough here, as only its leading number counts.
    session->SetTimeoutSeconds(LeadingInteger(field(w, "iPHPTimeout")));
    session->PassiveMode = w.control<QCheckBox>(QStringLiteral("iPHPPassive"))->isChecked();
    SelectMethodTextEncoding(*session, w.control<QComboBox>(QStringLiteral("iPHPEncoding"))->currentIndex());
    return session;
}

// The index c must be valid in each of the configuration's lists; it is not checked here.
std::shared_ptr<FTPSessionClass> NewConfigurationSession(Window1& w, int c)
{
    auto session = FTPSessionClass::Create();
    SetConfigurationLogin(*session, w, c);
    session->SetTimeoutSeconds(w.Timeout.at(c));
    session->PassiveMode = w.passive.at(c);
    SelectMethodTextEncoding(*session, w.encoding.at(c));
    return session;
}

void SetConfigurationLogin(FTPSessionClass& session, const Window1& w, int c)
{
    session.SetLoginInfo(RemoveSC(w.server.at(c)), RemoveSC(w.login.at(c)), RemoveSC(w.password.at(c)));
}

QString ConfigsTabFolder(Window1& w)
{
    return storedForm(w, "iPHPPath");
}

QString ConfigurationFolder(const Window1& w, int c)
{
    return RemoveSC(w.path.at(c));
}

// A session with no receiver, or with one of another type, makes the cast null and records
// nothing.
void SetListingNumber(FTPSessionClass& session, int number, int config)
{
    if (auto* receiver = dynamic_cast<FTPStatusClass*>(session.FTPStatusInstance.get()))
        receiver->SetListingRecord({number, config});
}

} // namespace orrimo
