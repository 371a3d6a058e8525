/*
 * A colour swatch button whose click opens a colour dialog that is not modal, built once and
 * reused while it stays open, and each colour that dialog reports goes straight to the binding's
 * setter. Changes made elsewhere come in through boundValueChanged. It copies the bound colour
 * into an open dialog with showingBoundValue_ raised, so that picked ignores the echo. The swatch
 * paints the bound colour over a checkerboard clipped to a rounded frame. Its border takes the
 * accent colour while the swatch is pressed or the dialog is visible.
 */
#include "Components/ColorWell.h"

#include <QColorDialog>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include "Components/StyleTokens.h"
#include "Components/SystemColor.h"

namespace lumenvale {

ColorWell::ColorWell(Binding binding, QWidget* parent)
    : QAbstractButton(parent), binding_(std::move(binding)) {
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractButton::clicked, this, &ColorWell::openPicker);
}

ColorWell::~ColorWell() {
    // picker_ is a QPointer, so once the dialog has closed and deleted itself it reads null; only
    // a dialog that is still open is deleted here.
    delete picker_;
}

QColor ColorWell::color() const {
    // With no getter bound, the swatch shows and seeds the dialog with opaque black.
    return binding_.get ? binding_.get() : QColor(Qt::black);
}

void ColorWell::boundValueChanged() {
    // The bound colour is pushed into the dialog only when the dialog shows a different colour.
    if (picker_ && picker_->currentColor() != color()) {
        // Shown in the picker without reporting it back as a pick.
        showingBoundValue_ = true;
        picker_->setCurrentColor(color());
        showingBoundValue_ = false;
    }
    update();
}

QColorDialog* ColorWell::picker() const {
    return picker_;
}

void ColorWell::openPicker() {
    if (!picker_) {
        // Built on the first open with the current colour and parented to the top-level window;
        // after it closes and is deleted, the next click builds a fresh one.
        picker_ = new QColorDialog(color(), window());
        picker_->setOptions(QColorDialog::ShowAlphaChannel | QColorDialog::NoButtons |
                            QColorDialog::DontUseNativeDialog);
        picker_->setModal(false);
        // Closing deletes the dialog, which nulls picker_; the next openPicker starts over from
        // the bound colour.
        picker_->setAttribute(Qt::WA_DeleteOnClose);
        connect(picker_, &QColorDialog::currentColorChanged, this, &ColorWell::picked);
    }
    picker_->show();
    picker_->raise();
    picker_->activateWindow();
}

void ColorWell::picked(const QColor& picked) {
    // Dialog reports caused by boundValueChanged, and invalid colours, never reach the setter.
    if (showingBoundValue_ || !picked.isValid()) {
        return;
    }
    if (binding_.set) {
        binding_.set(picked);
    }
    update();
}

QSize ColorWell::sizeHint() const {
    return {kWidth, kHeight};
}

QSize ColorWell::minimumSizeHint() const {
    return sizeHint();
}

void ColorWell::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        update();
    }
    QAbstractButton::changeEvent(event);
}

void ColorWell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(frame, 5, 5);

    painter.save();
    painter.setClipPath(shape);
    // A checkerboard under the colour, so that its opacity shows.
    constexpr int kCell = 6;
    painter.fillRect(rect(), Qt::white);
    for (int y = 0; y < height(); y += kCell) {
        // Odd rows start one cell in, so grey cells alternate. Example with 6-point cells: row y=0
        // fills x=0,12,24…, and row y=6 starts at (6/6)%2*6 = 6 and fills 6,18,30….
        for (int x = (y / kCell) % 2 * kCell; x < width(); x += 2 * kCell) {
            painter.fillRect(x, y, kCell, kCell, QColor(204, 204, 204));
        }
    }
    painter.fillRect(rect(), color());
    painter.restore();

    QColor border = Color::controlBorder(palette());
    // The accent border marks both a press and a dialog that is still on screen.
    if (isDown() || (picker_ && picker_->isVisible())) {
        border = SystemColor::accent(palette());
    }
    painter.setPen(QPen(border, hasFocus() ? 2 : 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    // In the dark appearance a faint white line is drawn over the border so that it stays visible.
    if (Color::isDark(palette())) {
        painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.18f), 1));
        painter.drawPath(shape);
    }
}

}  // namespace lumenvale
