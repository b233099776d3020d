/*
 * Each address comes from its replacement function when one is set, called anew at every lookup,
 * and otherwise from the text compiled in.
 */
#include "app/web/update_addresses.h"

#ifndef ORRIMO_VERSION_URL
#define ORRIMO_VERSION_URL ""
#endif
#ifndef ORRIMO_DOWNLOAD_URL
#define ORRIMO_DOWNLOAD_URL ""
#endif

namespace orrimo {

namespace {

// A static inside the function is built on first use, so it is ready whenever a caller first needs
// it.
std::function<QString()>& versionSource()
{
    static std::function<QString()> f;
    return f;
}

std::function<QString()>& downloadSource()
{
    static std::function<QString()> f;
    return f;
}

} // namespace

QString VersionPageAddress()
{
    return versionSource() ? versionSource()() : QStringLiteral(ORRIMO_VERSION_URL);
}

QString DownloadAddress()
{
    return downloadSource() ? downloadSource()() : QStringLiteral(ORRIMO_DOWNLOAD_URL);
}

void SetUpdateAddresses(std::function<QString()> versionPage, std::function<QString()> download)
{
    versionSource() = std::move(versionPage);
    downloadSource() = std::move(download);
}

} // namespace orrimo
