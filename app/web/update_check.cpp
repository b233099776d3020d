/*
 * Runs the silent check at start-up: RequestVersionPage sends the request, and the client's
 * PageReceived passes the shortened text to the main window, which acts only on a newer version.
 */
#include "app/web/update_check.h"

#include "app/web/about_box.h"
#include "app/web/update_addresses.h"
#include "app/web/version_page.h"
#include "app/window/window1.h"

#include "platform/http/basic_http.h"

#include <QLabel>

namespace orrimo {

platform::BasicHTTP* CreateUpdateClient(Window1& window)
{
    auto* client = new platform::BasicHTTP(&window);
    client->setObjectName(QStringLiteral("BasicHTTP1"));
    // Holds the window by reference, which stays valid because the client is the window's child
    // and goes with it.
    client->PageReceived = [&window](const QString& type, const QByteArray& page, bool viaGrab) {
        window.BasicHTTP1_PageReceived(type, VersionPageText(page), viaGrab);
    };
    return client;
}

void Window1::RequestVersionPage()
{
    // A build without a version page address makes no request at all.
    const QString address = VersionPageAddress();
    if (address.trimmed().isEmpty())
        return;
    BasicHTTP1()->Get(address);
}

void Window1::BasicHTTP1_PageReceived(const QString&, const QString& page, bool)
{
    const VersionPage version(page);
    if (!IsNewerThanRunning(version))
        return;
    control<QLabel>(QStringLiteral("Newversion"))
        ->setText(QLatin1String("You need to upgrade to ") + version.firstLine() + QLatin1String(" version"));
    // The new window requests the page again by itself; nothing read here is passed to it.
    AboutBox::open();
}

} // namespace orrimo
