#include "app/web/version_page.h"

#include "app/startup/globals.h"
#include "common/leading_number.h"

namespace orrimo {

QString VersionPageText(const QByteArray& page)
{
    qsizetype end = qMin(page.size(), kVersionPageBytes);
    // A character cut at the bound (the next byte continues it, 10xxxxxx) is left out, lead byte and all.
    for (int step = 0;
         step < 3 && end > 0 && end < page.size() && (static_cast<unsigned char>(page[end]) & 0xC0) == 0x80; ++step)
        --end;
    return QString::fromUtf8(page.constData(), end);
}

namespace {

QStringList boundedLines(const QString& text)
{
    QStringList lines = text.left(kVersionPageBytes).split(QLatin1Char('\n'));
    lines.first().truncate(kVersionLineCharacters);
    return lines;
}

} // namespace

VersionPage::VersionPage(const QString& text)
    : lines(boundedLines(text)), published(PublishedVersionNumber(lines.first()))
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
