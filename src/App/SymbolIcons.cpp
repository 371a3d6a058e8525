/*
 * Turns named SVG symbols into QIcons by rendering each one into pixmaps at a fixed set of sizes.
 * symbolIcon tints a symbol and caches the result per name and colour. trayIcon draws the glyph
 * over a dark rim, made by stamping a rim-coloured copy at the eight neighbouring one-pixel
 * offsets. applicationIcon renders the application's own symbol untinted, once per process.
 */
#include "App/SymbolIcons.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <array>

#include "Components/SymbolSvg.h"

namespace lumenvale {
namespace {

// Every tinted and tray icon gets one pixmap at each of these sizes, so the icon never has to
// scale a single bitmap.
constexpr std::array kSizes{16, 22, 24, 32, 48, 64};

// If the tinted SVG does not parse, the pixmap comes back empty and transparent but still at the
// requested size. The colour's alpha is applied as painter opacity.
QPixmap render(const QByteArray& svg, const QColor& color, int size) {
    QSvgRenderer renderer(tintedSvg(svg, color));
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    if (!renderer.isValid()) {
        return pixmap;
    }
    QPainter painter(&pixmap);
    painter.setOpacity(color.alphaF());
    renderer.render(&painter);
    return pixmap;
}

}  // namespace

QIcon symbolIcon(std::string_view name, const QColor& color) {
    // The key is the name followed by the colour as #AARRGGBB, so the same symbol in two alphas
    // gets two entries. A null icon for an unknown name is cached too.
    static QHash<QString, QIcon> cache;
    const QString key =
        QString::fromUtf8(name.data(), static_cast<int>(name.size())) + color.name(QColor::HexArgb);
    if (auto found = cache.constFind(key); found != cache.cend()) {
        return *found;
    }
    const QByteArray svg = symbolSvg(name);
    QIcon icon;
    if (!svg.isEmpty()) {
        for (int size : kSizes) {
            icon.addPixmap(render(svg, color, size));
        }
    }
    cache.insert(key, icon);
    return icon;
}

QIcon trayIcon(MenuBarSymbol symbol) {
    const QByteArray svg = symbolSvg(symbolName(symbol));
    const QColor glyph =
        symbol == MenuBarSymbol::warning ? QColor(0xff, 0xb0, 0x20) : QColor(0xf4, 0xf4, 0xf4);
    const QColor rim(0x1a, 0x1a, 0x1a, 0xb0);
    QIcon icon;
    for (int size : kSizes) {
        // Sizes of 32 and up leave two pixels on each side, smaller ones one. At 16 the glyph is
        // drawn at 14 by 14 from (1,1), and the rim copies reach from 0 to 16, filling the pixmap
        // exactly.
        const int inset = size >= 32 ? 2 : 1;
        const int inner = size - 2 * inset;
        const QPixmap body = render(svg, glyph, inner);
        const QPixmap shadow = render(svg, rim, inner);
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        // The rim: the glyph in the dark colour, shifted one step in each direction, under the glyph.
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) {
                if (dx != 0 || dy != 0) {
                    painter.drawPixmap(inset + dx, inset + dy, shadow);
                }
            }
        }
        painter.drawPixmap(inset, inset, body);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon applicationIcon() {
    // Built on the first call and then reused; its sizes differ from kSizes and go up to 256.
    static const QIcon icon = [] {
        const QByteArray svg = symbolSvg("lumenvale");
        QIcon made;
        for (int size : {16, 24, 32, 48, 64, 128, 256}) {
            QSvgRenderer renderer(svg);
            QPixmap pixmap(size, size);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            renderer.render(&painter);
            painter.end();
            made.addPixmap(pixmap);
        }
        return made;
    }();
    return icon;
}

}  // namespace lumenvale
