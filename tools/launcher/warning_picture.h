#pragma once
// The launcher's picture `Warning` (a warning sign, 94 x 93) and its transparency mask `WarningMask`.
#include <QBitmap>
#include <QPixmap>

namespace tessaly {

QPixmap Warning();
QBitmap WarningMask();
// The picture drawn through its mask, as the window's canvas shows it.
QPixmap MaskedWarning();

} // namespace tessaly
