#include "Features/Lock/GIFPreviewView.h"

#include <QPainter>

#include <cmath>
#include <utility>

#include "Features/Lock/BackgroundPainting.h"
#include "Features/Lock/MovieFrameSource.h"

namespace lumenvale {

GIFPreviewView::GIFPreviewView(std::filesystem::path path, QWidget* parent)
    : QWidget(parent), path_(std::move(path)) {}

GIFPreviewView::~GIFPreviewView() = default;

void GIFPreviewView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!source_) {
        source_ = std::make_shared<MovieFrameSource>(path_, QSize());
        observation_ = source_->observe([this] { update(); });
        applySize();
    }
}

void GIFPreviewView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    observation_.cancel();
    source_.reset();
}

void GIFPreviewView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applySize();
}

QRectF GIFPreviewView::pictureRect() const {
    return source_ ? proportionalFit(source_->naturalSize(), QRectF(rect())) : QRectF();
}

void GIFPreviewView::applySize() {
    const QRectF picture = pictureRect();
    if (!source_ || picture.isEmpty()) {
        return;
    }
    const double ratio = devicePixelRatioF();
    source_->setTargetSize(QSize(static_cast<int>(std::lround(picture.width() * ratio)),
                                 static_cast<int>(std::lround(picture.height() * ratio))));
}

void GIFPreviewView::paintEvent(QPaintEvent*) {
    if (!source_) {
        return;
    }
    const QImage image = source_->currentImage();
    if (image.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(pictureRect(), image, QRectF(image.rect()));
}

}  // namespace lumenvale
