/*
 * Ties a PreviewPicture's decoding to the widget: showing or resizing the widget starts the
 * picture at the current size and pixel ratio, hiding it stops the picture, and painting draws the
 * picture over the whole rect at full opacity.
 */
#include "Features/Lock/PreviewPictureView.h"

#include <QPainter>
#include <QPointer>

#include <utility>

namespace lumenvale {

PreviewPictureView::PreviewPictureView(QWidget* parent) : QWidget(parent) {}

PreviewPictureView::~PreviewPictureView() = default;

void PreviewPictureView::setPicture(std::unique_ptr<PreviewPicture> picture) {
    // Move-assigning destroys the previous picture.
    picture_ = std::move(picture);
    start();
    update();
}

PreviewPicture::Changed PreviewPictureView::repaintOnChange() {
    // Through the QPointer, a change reported after the view is destroyed finds null and does
    // nothing.
    return [view = QPointer<PreviewPictureView>(this)] {
        if (view) {
            view->update();
        }
    };
}

void PreviewPictureView::start() {
    // A hidden view's picture is not started here; showEvent starts it later.
    if (picture_ && isVisible()) {
        picture_->start(QSizeF(size()), devicePixelRatioF());
    }
}

void PreviewPictureView::paintPicture(QPainter& painter, const QRectF& bounds, double opacity) {
    if (picture_) {
        picture_->paint(painter, bounds, opacity);
    }
}

void PreviewPictureView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    start();
}

void PreviewPictureView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (picture_) {
        picture_->stop();
    }
}

void PreviewPictureView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    start();
}

void PreviewPictureView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintPicture(painter, QRectF(rect()), 1.0);
}

}  // namespace lumenvale
