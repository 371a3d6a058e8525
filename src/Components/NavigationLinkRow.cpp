/*
 * A clickable row whose content is an ordinary horizontal layout. Its size hints and
 * height-for-width come from that layout, so wrapping labels inside set the row's height. Each
 * widget child added is made transparent to the mouse, so clicks anywhere land on the row. Return
 * and Enter click it too. It paints only a pressed tint and a focus ring.
 */
#include "Components/NavigationLinkRow.h"

#include <QChildEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>

#include "Components/SystemColor.h"

namespace lumenvale {

NavigationLinkRow::NavigationLinkRow(QWidget* parent)
    : QAbstractButton(parent), layout_(new QHBoxLayout(this)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The height follows the width, so that wrapping content can grow the row.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // 8 points above and below the content, and 12 between its items.
    layout_->setContentsMargins(0, 8, 0, 8);
    layout_->setSpacing(12);
}

QSize NavigationLinkRow::sizeHint() const {
    return layout_->sizeHint();
}

QSize NavigationLinkRow::minimumSizeHint() const {
    return layout_->minimumSize();
}

bool NavigationLinkRow::hasHeightForWidth() const {
    return layout_->hasHeightForWidth();
}

int NavigationLinkRow::heightForWidth(int width) const {
    // totalHeightForWidth includes the layout's margins.
    return layout_->totalHeightForWidth(width);
}

void NavigationLinkRow::childEvent(QChildEvent* event) {
    // Each widget child is made transparent to the mouse as it is added, so the row gets the press
    // and the click.
    if (event->added() && event->child()->isWidgetType()) {
        static_cast<QWidget*>(event->child())->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QAbstractButton::childEvent(event);
}

void NavigationLinkRow::keyPressEvent(QKeyEvent* event) {
    // Return and Enter click the row; every other key goes to the button's own handling.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void NavigationLinkRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown()) {
        QColor pressed = palette().color(QPalette::WindowText);
        // The pressed tint is the text colour at 6% alpha.
        pressed.setAlphaF(0.06f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(pressed);
        painter.drawRoundedRect(QRectF(rect()).adjusted(-4, 0, 4, 0), 6, 6);
    }
    if (hasFocus()) {
        QColor ring = SystemColor::accent(palette());
        ring.setAlphaF(0.5f);
        painter.setPen(QPen(ring, 2));
        painter.setBrush(Qt::NoBrush);
        // The ring is inset by 1 so that the 2-point pen lies inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
}

}  // namespace lumenvale
