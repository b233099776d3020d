#include "app/publish/session_setup.h"

#include "app/publish/ftp_status_receiver.h"
#include "app/window/window1.h"
#include "common/leading_number.h"
#include "common/server_encoding.h"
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
} // namespace

std::shared_ptr<FTPSessionClass> NewConfigsTabSession(Window1& w)
{
    auto session = FTPSessionClass::Create();
    session->SetLoginInfo(field(w, "iPHPServer"), field(w, "iPHPLogin"), field(w, "iPHPpassword"));
    session->SetTimeoutSeconds(LeadingInteger(field(w, "iPHPTimeout")));
    session->PassiveMode = w.control<QCheckBox>(QStringLiteral("iPHPPassive"))->isChecked();
    SelectMethodTextEncoding(*session, w.control<QComboBox>(QStringLiteral("iPHPEncoding"))->currentIndex());
    return session;
}

std::shared_ptr<FTPSessionClass> NewConfigurationSession(Window1& w, int c)
{
    auto session = FTPSessionClass::Create();
    session->SetLoginInfo(w.server.at(c), w.login.at(c), w.password.at(c));
    session->SetTimeoutSeconds(w.Timeout.at(c));
    session->PassiveMode = w.passive.at(c);
    SelectMethodTextEncoding(*session, w.encoding.at(c));
    return session;
}

void SetListingNumber(FTPSessionClass& session, int number, int config)
{
    if (auto* receiver = dynamic_cast<FTPStatusClass*>(session.FTPStatusInstance.get()))
        receiver->SetListingRecord({number, config});
}

} // namespace orrimo
