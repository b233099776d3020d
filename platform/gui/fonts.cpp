#include "platform/gui/fonts.h"

#include <QStringList>

namespace gui {

QFont controlFont(int size, bool bold, bool italic)
{
    QFont font;
    // Narrow sans-serif faces first: the layouts were drawn for a narrow system face.
    font.setFamilies({QStringLiteral("Lucida Grande"), QStringLiteral("Helvetica Neue"),
                      QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Arimo"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans Condensed"),
                      QStringLiteral("DejaVu Sans")});
    font.setPixelSize(size > 0 ? size : kSystemFontSize);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

} // namespace gui
