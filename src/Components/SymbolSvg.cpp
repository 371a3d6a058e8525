/*
 * Loads symbol SVGs from the compiled-in icons resource, recolours them by plain text substitution
 * and paints them. symbolSvg reads ":/icons/<name>.svg", tintedSvg swaps every "currentColor" for
 * a #rrggbb string, and paintSymbolSvg tints the SVG, renders it and applies the colour's alpha as
 * painter opacity.
 */
#include "Components/SymbolSvg.h"

#include <QFile>
#include <QPainter>
#include <QRectF>
#include <QSvgRenderer>

#include <algorithm>

static void initIconResources() {
    Q_INIT_RESOURCE(icons);
}

namespace lumenvale {

QByteArray symbolSvg(std::string_view name) {
    // The resource registration runs once, on the first call, as the initialiser of a
    // function-local static; later calls skip it.
    static const bool initialised = (initIconResources(), true);
    (void)initialised;
    QFile file(QStringLiteral(":/icons/") + QString::fromUtf8(name.data(), static_cast<int>(name.size())) +
               QStringLiteral(".svg"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

QByteArray tintedSvg(const QByteArray& svg, const QColor& color) {
    QByteArray coloured = svg;
    coloured.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    return coloured;
}

void paintSymbolSvg(QPainter& painter, const QByteArray& svg, const QColor& color, const QRectF& bounds) {
    QSvgRenderer renderer(tintedSvg(svg, color));
    if (!renderer.isValid()) {
        return;
    }
    // The symbol goes into the largest square centred in bounds: for 40×24 bounds, a 24×24 square
    // offset 8 from the left.
    const qreal side = std::min(bounds.width(), bounds.height());
    const QRectF square(bounds.center().x() - side / 2, bounds.center().y() - side / 2, side, side);
    painter.save();
    painter.setOpacity(painter.opacity() * color.alphaF());
    renderer.render(&painter, square);
    painter.restore();
}

}  // namespace lumenvale
