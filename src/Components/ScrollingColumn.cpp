#include "Components/ScrollingColumn.h"

#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace lumenvale {

ScrollingColumn::ScrollingColumn(int margin, int spacing, QWidget* parent)
    : QScrollArea(parent), margin_(margin) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    auto* column = new QWidget();
    column->setObjectName(QStringLiteral("column"));
    column->setAutoFillBackground(false);  // the page paints the background under everything
    column_ = new QVBoxLayout(column);
    column_->setContentsMargins(margin, margin, margin, margin);
    column_->setSpacing(spacing);
    setWidget(column);
    // The bar shows exactly while there is something to scroll; the column's height does not depend on the
    // margin given back, so the two never chase each other.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &ScrollingColumn::placeScrollBar);
}

void ScrollingColumn::placeScrollBar() {
    // The bar takes its width from the right margin, not from the content.
    const QScrollBar* bar = verticalScrollBar();
    const int width = bar->maximum() > bar->minimum() ? bar->sizeHint().width() : 0;
    column_->setContentsMargins(margin_, margin_, std::max(0, margin_ - width), margin_);
}

}  // namespace lumenvale
