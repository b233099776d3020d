#include "app/web/version_page.h"

#include "app/startup/globals.h"
#include "common/leading_number.h"

namespace orrimo {

VersionPage::VersionPage(const QString& text)
    : lines(text.split(QLatin1Char('\n'))), published(PublishedVersionNumber(lines.first()))
{}

float PublishedVersionNumber(const QString& line)
{
    const QStringList fields = line.split(QLatin1Char('.'));
    // Each field reads as the whole number it begins with ("3\r" is 3, "v2" is 0).
    const double x = LeadingInteger(fields.value(0));
    const double y = LeadingInteger(fields.value(1));
    const double z = LeadingInteger(fields.value(2));
    float p = float(x * 100.0 + y);
    p = float(double(p) + z / 100.0);
    return p;
}

bool IsNewerThanRunning(const VersionPage& page)
{
    return Globals::versionnum < page.published;
}

} // namespace orrimo
