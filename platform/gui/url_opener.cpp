/*
 * Screens an address, then hands it to the replacement function if one is set, otherwise to the
 * desktop's own URL handling.
 */
#include "platform/gui/url_opener.h"

#include <QDesktopServices>

namespace gui {

namespace {

std::function<void(const QUrl&)>& opener()
{
    static std::function<void(const QUrl&)> f;
    return f;
}

} // namespace

bool OpenURL(const QString& address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    if (opener())
        opener()(url);
    else
        QDesktopServices::openUrl(url);
    // True means the address passed the checks and was handed on; openUrl's own result is not
    // reported.
    return true;
}

void SetURLOpener(std::function<void(const QUrl&)> f)
{
    opener() = std::move(f);
}

} // namespace gui
