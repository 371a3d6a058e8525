/*
 * Paints the stepped slider and hands pointer input to SteppedCircleSliderModel, which holds the
 * drag state and the arithmetic. A press, and each move while pressed, goes through dragTo. The
 * release ends the drag, writes the binding and emits valueCommitted. The thumb grows while a drag
 * changes the value and eases back over 150 ms, and the animation's end tells the model it has
 * settled.
 */
#include "Components/SteppedCircleSlider.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include "Components/SystemColor.h"

namespace lumenvale {
namespace {

// The thumb's centre sits on the area's ends at the bounds; this margin keeps it inside the widget.
constexpr int kInset = SteppedCircleSlider::kThumbSize / 2 + 1;
constexpr int kThumbSettleMs = 150;

}  // namespace

SteppedCircleSlider::SteppedCircleSlider(Binding binding, SteppedCircleSliderModel::Range range, double step,
                                         bool showLabel, QWidget* parent)
    : QWidget(parent),
      binding_(std::move(binding)),
      model_(range, step),
      showLabel_(showLabel),
      thumbAnimation_(std::make_unique<QVariantAnimation>()) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    thumbAnimation_->setDuration(kThumbSettleMs);
    thumbAnimation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(thumbAnimation_.get(), &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        paintedThumbScale_ = value.toDouble();
        update();
    });
    connect(thumbAnimation_.get(), &QVariantAnimation::finished, this, [this] { model_.thumbSettled(); });
    // Seeds the model's local value from the binding before any drag happens.
    model_.boundValueChanged(boundValue());
}

// Defined here, where QVariantAnimation is a complete type, so the unique_ptr can delete it.
SteppedCircleSlider::~SteppedCircleSlider() = default;

double SteppedCircleSlider::boundValue() const {
    return binding_.get ? binding_.get() : model_.range().lower;
}

void SteppedCircleSlider::boundValueChanged() {
    model_.boundValueChanged(boundValue());
    update();
}

double SteppedCircleSlider::shownValue() const {
    return model_.shownValue(boundValue());
}

QString SteppedCircleSlider::labelText() const {
    return QString::fromStdString(SteppedCircleSliderModel::labelText(shownValue()));
}

QRect SteppedCircleSlider::sliderArea() const {
    const int labelSpace = showLabel_ ? kSpacing + kLabelWidth : 0;
    // The area is centred vertically. The insets keep the thumb inside the widget at both ends,
    // and the label's width plus spacing stays free on the right: a 200-wide widget with the label
    // gives 200 - 16 - 48 = 136.
    const int top = (height() - kAreaHeight) / 2;
    return QRect(kInset, top, std::max(0, width() - 2 * kInset - labelSpace), kAreaHeight);
}

QSize SteppedCircleSlider::sizeHint() const {
    return QSize(200, kAreaHeight);
}

QSize SteppedCircleSlider::minimumSizeHint() const {
    // Room for both insets, the label and one thumb: 16 + 48 + 14 = 78 wide with the label.
    return QSize(2 * kInset + (showLabel_ ? kSpacing + kLabelWidth : 0) + kThumbSize, kAreaHeight);
}

void SteppedCircleSlider::showEvent(QShowEvent* event) {
    // Re-reads the binding whenever the slider is shown; the model keeps its local value if a drag
    // is running.
    model_.boundValueChanged(boundValue());
    QWidget::showEvent(event);
}

void SteppedCircleSlider::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        update();
    }
    QWidget::changeEvent(event);
}

void SteppedCircleSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = palette().color(QPalette::WindowText);
    const QRect area = sliderArea();
    const double width = area.width();
    const double shown = shownValue();
    const double centreY = area.top() + area.height() / 2.0;

    auto capsule = [&](double capsuleWidth, const QColor& color) {
        QPainterPath path;
        path.addRoundedRect(QRectF(area.left(), centreY - kTrackHeight / 2.0, capsuleWidth, kTrackHeight),
                            kTrackHeight / 2.0, kTrackHeight / 2.0);
        painter.fillPath(path, color);
    };
    capsule(width, withAlpha(primary, 0.2));
    // The filled part ends at the shown value's position and is never below 0; the thumb is
    // centred on the same point.
    const double filled = model_.filledWidth(shown, width);
    capsule(std::min(filled, width), withAlpha(primary, 0.8));

    painter.setPen(Qt::NoPen);
    for (double marker : SteppedCircleSliderModel::markers()) {
        // Markers within 0.02 of the shown value are skipped because the thumb covers them; those
        // at or below it are drawn solid.
        if (SteppedCircleSliderModel::isMarkerHidden(marker, shown)) {
            continue;
        }
        painter.setBrush(SteppedCircleSliderModel::isMarkerFilled(marker, shown) ? primary
                                                                                 : withAlpha(primary, 0.25));
        const double x = area.left() + model_.position(marker, width);
        painter.drawEllipse(QPointF(x, centreY), kMarkerSize / 2.0, kMarkerSize / 2.0);
    }

    // The radius follows the animated scale. The border stroke is centred on the outline, so half
    // its width is taken off to keep the outer edge on that radius.
    const double radius = kThumbSize / 2.0 * paintedThumbScale_;
    painter.setBrush(palette().color(QPalette::Base));
    painter.setPen(QPen(primary, kThumbBorderWidth));
    painter.drawEllipse(QPointF(area.left() + filled, centreY), radius - kThumbBorderWidth / 2.0,
                        radius - kThumbBorderWidth / 2.0);

    if (showLabel_) {
        QFont font = this->font();
        font.setStyleHint(QFont::Monospace);
        font.setFamily(QStringLiteral("monospace"));
        font.setPixelSize(13);
        painter.setFont(font);
        painter.setPen(withAlpha(primary, 0.55));
        const QRect label(this->width() - kInset - kLabelWidth, 0, kLabelWidth, height());
        painter.drawText(label, Qt::AlignRight | Qt::AlignVCenter, labelText());
    }
}

void SteppedCircleSlider::dragTo(double x) {
    const QRect area = sliderArea();
    // Only a change of value stops the settle animation and takes the model's enlarged scale; the
    // repaint happens either way.
    if (model_.dragChanged(x - area.left(), area.width(), boundValue())) {
        thumbAnimation_->stop();
        paintedThumbScale_ = model_.thumbScale();
    }
    update();
}

void SteppedCircleSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressed_ = true;
    dragTo(event->position().x());
}

void SteppedCircleSlider::mouseMoveEvent(QMouseEvent* event) {
    if (pressed_) {
        dragTo(event->position().x());
    }
}

void SteppedCircleSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_ || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    pressed_ = false;
    // The drag's value is written even if it is unchanged, so a plain click writes the binding
    // exactly once.
    const double value = model_.dragEnded();
    if (binding_.set) {
        binding_.set(value);
    }
    thumbAnimation_->stop();
    // Starts from the scale painted now, so a thumb that never grew animates from 1 to 1.
    thumbAnimation_->setStartValue(paintedThumbScale_);
    thumbAnimation_->setEndValue(1.0);
    thumbAnimation_->start();
    update();
    emit valueCommitted(value);
}

}  // namespace lumenvale
