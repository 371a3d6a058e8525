/*
 * Builds one clickable row of a choice list: a mark widget on the left and a nested content layout
 * that takes the rest of the width. Being a QAbstractButton, the row reports clicks anywhere in
 * its rectangle; setMarked only changes the mark's symbol and tint and emits nothing. The row
 * paints nothing itself except a focus ring when focus arrived by keyboard.
 */
#include "Components/ChoiceRow.h"

#include <QHBoxLayout>
#include <QPainter>

#include "Components/SystemColor.h"

namespace lumenvale {

ChoiceRow::ChoiceRow(int markSize, int spacing, Qt::Alignment markAlignment, QWidget* parent)
    : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    // Tab focus only, so a mouse click does not take focus and draws no ring.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    mark_ = new SymbolView(Symbol::circle, markSize, SystemColor::gray, this);
    mark_->setObjectName("mark");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    row->addWidget(mark_, 0, markAlignment);
    content_ = new QHBoxLayout();
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(spacing);
    // Stretch 1 gives the content all the width the mark does not need.
    row->addLayout(content_, 1);
}

void ChoiceRow::setMarked(bool marked) {
    marked_ = marked;
    mark_->setSymbol(marked ? Symbol::checkmarkCircleFill : Symbol::circle);
    mark_->setTint(marked ? SystemColor::accent : SystemColor::gray);
}

// The size hints come from the row's layout, so the row is as large as its mark and content
// together.
QSize ChoiceRow::sizeHint() const {
    return layout()->sizeHint();
}

QSize ChoiceRow::minimumSizeHint() const {
    return layout()->minimumSize();
}

void ChoiceRow::paintEvent(QPaintEvent*) {
    // The window attribute is set when focus last moved by keyboard, so the ring shows for Tab
    // navigation and not after a click elsewhere.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(SystemColor::accent(palette()), 1.5));
        // The 1-pixel inset keeps the 1.5-pixel stroke inside the row's rectangle.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    }
}

}  // namespace lumenvale
