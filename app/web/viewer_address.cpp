// "URL for calendar" on the Configs tab proposes the viewer's address (FTP mode only); "View calendars in Web browser" on the
// Upload preference tab opens the saved address of the configuration chosen there.
#include "app/web/viewer_address.h"

#include "app/settings/insert_buttons.h"
#include "app/web/viewer_paths.h"
#include "app/window/window1.h"
#include "platform/gui/url_opener.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace orrimo {

QString ShowAdress(const QString& server, const QString& path)
{
    QString p = path;
    if (p.endsWith(u'/'))
        p.chop(1);
    const QStringList fields = p.split(u'/');
    const qsizetype n = fields.size();
    if (n < 2 || fields.at(n - 1) != kViewerCalendarsFolder)
        return {};
    return QStringLiteral("http://") + server + u'/' + fields.at(n - 2);
}

// A Local-mode path is a folder of this machine, which gives no web address: the proposal is the empty text.
void Window1::ProposeAddress_Action()
{
    const bool ftp = control<QComboBox>(QStringLiteral("Pup_Protocole"))->currentIndex() == 0;
    const QString server = control<QLineEdit>(QStringLiteral("iPHPServer"))->text();
    const QString path = control<QLineEdit>(QStringLiteral("iPHPPath"))->text();
    control<QLineEdit>(QStringLiteral("InternetAdress"))->setText(ftp ? ShowAdress(server, path) : QString());
}

void Window1::View_Action()
{
    const int c = control<QComboBox>(QStringLiteral("PupM_Upload"))->currentIndex();
    const QString address = c >= 0 && c < httpaddress.size() ? httpaddress.at(c) : QString();
    if (!gui::OpenURL(address))
        control<QLabel>(QStringLiteral("StaticText1"), 8)
            ->setText(QStringLiteral("No web address to open: enter the http or https address of the calendars in "
                                     "\"Calendar viewed at\" on the Configs tab."));
}

void Window1::View_GotFocus()
{
    DisableInsertButtons(*this);
}

} // namespace orrimo
