#include "Features/Lock/VideoPlayerPreview.h"

#include <QPainter>
#include <QResizeEvent>

#include <cmath>
#include <utility>

#include "Features/Lock/BackgroundPainting.h"
#include "Features/Lock/VideoFrameSource.h"
#include "Platform/QtMainExecutor.h"
#include "Runtime/RuntimeDependencies.h"

namespace lumenvale {

VideoPlayerPreview::VideoPlayerPreview(std::filesystem::path path, QWidget* parent)
    : QWidget(parent),
      path_(std::move(path)),
      environment_{std::make_shared<QtMainExecutor>(), dependency<ContinuousClockKey>(), {}} {}

VideoPlayerPreview::~VideoPlayerPreview() = default;

QSize VideoPlayerPreview::pixelSize() const {
    const double ratio = devicePixelRatioF();
    return {static_cast<int>(std::lround(width() * ratio)), static_cast<int>(std::lround(height() * ratio))};
}

void VideoPlayerPreview::start() {
    if (source_ || !isVisible() || pixelSize().isEmpty()) {
        return;
    }
    source_ =
        std::make_shared<VideoFrameSource>(environment_, path_, VideoLoopType::normal, pixelSize(), false);
    observation_ = source_->observe([this] { update(); });
}

void VideoPlayerPreview::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    start();
}

void VideoPlayerPreview::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    observation_.cancel();
    source_.reset();
}

void VideoPlayerPreview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (source_) {
        source_->setTargetSize(pixelSize());
    } else {
        start();
    }
}

void VideoPlayerPreview::paintEvent(QPaintEvent*) {
    if (!source_) {
        return;
    }
    const QSize picture = source_->pictureSize();
    if (picture.isEmpty()) {
        return;
    }
    QPainter painter(this);
    painter_.paint(painter, *source_, QRectF(rect()), aspectFillSlice(picture, QSizeF(size())), 1.0);
}

}  // namespace lumenvale
