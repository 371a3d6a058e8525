#pragma once

#include <QColor>

#include "Models/CodableColor.h"

namespace lumenvale {

// The stored overlay colour and the colour a view shows or a picker reports, both in sRGB: what is written
// reads back as the same colour. A colour given in another model (HSV, CMYK, extended RGB) is stored as
// its sRGB components, clamped to 0…1; one that cannot be converted (an invalid colour) as opaque black.
CodableColor codableColor(const QColor& color);
QColor toQColor(const CodableColor& color);

}  // namespace lumenvale
