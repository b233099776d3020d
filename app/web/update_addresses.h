#pragma once
// The two addresses of the update check, settings of the build (CMake cache variables ORRIMO_VERSION_URL and
// ORRIMO_DOWNLOAD_URL, empty by default): the version page and the page the "Download" button opens. An empty
// version page address means no request is ever made. Tests replace the addresses.
#include <QString>
#include <functional>

namespace orrimo {

QString VersionPageAddress();
QString DownloadAddress();

// Replaces where the two addresses come from; empty functions restore the build's values.
void SetUpdateAddresses(std::function<QString()> versionPage, std::function<QString()> download);

} // namespace orrimo
