#pragma once

#include <QByteArray>
#include <QColor>

#include <string_view>

class QPainter;
class QRectF;

namespace lumenvale {

// The SVG of a symbol we ship (src/Resources/Icons) by its name, such as "lock.fill"; empty for a name we
// do not have. The shapes are drawn in "currentColor", which the callers replace.
QByteArray symbolSvg(std::string_view name);

// `svg` with its "currentColor" replaced by the opaque part of `color`.
QByteArray tintedSvg(const QByteArray& svg, const QColor& color);

// Draws `svg` in `color` (its alpha included) into the square centred in `bounds`.
void paintSymbolSvg(QPainter& painter, const QByteArray& svg, const QColor& color, const QRectF& bounds);

}  // namespace lumenvale
