/*
 * A one-point-high strip that stretches to the width it is given and fills itself with the
 * separator colour of its current palette.
 */
#include "Components/Divider.h"

#include <QPainter>

#include "Components/SettingsStyle.h"

namespace lumenvale {

Divider::Divider(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), SettingsStyle::separator(palette()));
}

}  // namespace lumenvale
