/*
 * A square widget of fixed size that resolves its name on each setName into either a built-in
 * vector symbol or shipped SVG bytes. It paints whichever it found in a colour evaluated from the
 * palette at each paint. A vector shape takes precedence: SVG data is looked up only when no
 * vector of that name exists.
 */
#include "Components/NamedSymbolView.h"

#include <QEvent>
#include <QPainter>

#include "Components/SymbolSvg.h"

namespace lumenvale {

NamedSymbolView::NamedSymbolView(std::string name, int size, ColorFunction tint, QWidget* parent)
    : QWidget(parent), size_(size), tint_(tint) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
    setName(std::move(name));
}

void NamedSymbolView::setName(std::string name) {
    name_ = std::move(name);
    vector_ = symbolNamed(name_);
    // svg_ stays empty whenever a vector was found; isKnown and paintEvent rely on this.
    svg_ = vector_ ? QByteArray() : symbolSvg(name_);
    update();
}

void NamedSymbolView::setTint(ColorFunction tint) {
    // A repaint is scheduled only when the tint actually differs.
    if (tint_ != tint) {
        tint_ = tint;
        update();
    }
}

QColor NamedSymbolView::currentColor() const {
    // With no tint, the symbol takes the palette's window-text colour.
    return tint_ ? tint_(palette()) : palette().color(QPalette::WindowText);
}

bool NamedSymbolView::isKnown() const {
    return vector_.has_value() || !svg_.isEmpty();
}

QSize NamedSymbolView::sizeHint() const {
    return {size_, size_};
}

void NamedSymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    if (vector_) {
        // Our filled shapes reach their box's edges; the SVGs keep a margin of their own.
        const qreal side = std::min(bounds.width(), bounds.height()) * 0.84;
        QRectF target(0, 0, side, side);
        target.moveCenter(bounds.center());
        painter.fillPath(symbolPath(*vector_, target), currentColor());
    } else if (!svg_.isEmpty()) {
        paintSymbolSvg(painter, svg_, currentColor(), bounds);
    }
}

void NamedSymbolView::changeEvent(QEvent* event) {
    // The colour comes from the palette, so a palette change repaints.
    if (event->type() == QEvent::PaletteChange) {
        update();
    }
    QWidget::changeEvent(event);
}

}  // namespace lumenvale
