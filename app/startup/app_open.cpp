/*
 * Turns the version text into three numbers and fills the process-wide globals at start-up:
 * version text and number, viewer names, expected size and shared grid pictures. Globals::version
 * is rebuilt from the parsed numbers, so it has three parts whatever text was passed in.
 */
#include "app/startup/app_open.h"

#include "app/publish/ftp_status_receiver.h"
#include "app/startup/globals.h"
#include "app/window/pictures.h"

#include <QStringList>

namespace orrimo {

AppVersion ParseAppVersion(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    // Parts past the third are ignored, and toInt gives 0 for text such as "3b", so "2.1.3b" reads
    // as 2, 1, 0.
    auto part = [&parts](int i) { return i < parts.size() ? parts[i].trimmed().toInt() : 0; };
    return {part(0), part(1), part(2)};
}

float VersionNumber(const AppVersion& version)
{
    const double whole = double(version.major * 100 + version.minor);
    // For 2.1.3 this gives 201 + 0.03 = 201.03; versions keep their order only while minor and
    // patch stay below 100.
    const double fraction = double(version.patch) / 100.0;
    return float(whole + fraction);
}

void AppEventOpen(const AppVersion& version)
{
    Globals::version = QString::number(version.major) + QLatin1Char('.') + QString::number(version.minor) +
                       QLatin1Char('.') + QString::number(version.patch);
    Globals::versionnum = VersionNumber(version);
    Globals::version_PHPiCalendar = QStringLiteral("2.24");
    Globals::namePHPiCalendar = QStringLiteral("phpicalendar-2.24");
    Globals::sizepourftp = 2370;

    auto picture = [](const char* name, int left) {
        return std::make_shared<const GridPicture>(GridPicture{projectPicture(QString::fromLatin1(name)), left, 0});
    };
    Globals::folderpict = picture("folder", 5);
    Globals::filepict = picture("file", 5);
    Globals::icalpict = picture("ical", 5);
    Globals::rienpict = picture("rien", 20);
    Globals::OKpict = picture("OKImage", 20);
    Globals::failedpict = picture("failedImage", 20);
    Globals::updatepict = picture("update", 20);

    RegisterFTPStatusFactory();
}

} // namespace orrimo
