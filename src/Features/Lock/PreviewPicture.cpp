/*
 * Provides two preview pictures: a GIF played through a MovieFrameSource and a video through a
 * VideoFrameSource. Each creates its source on the first start and subscribes its changed callback
 * to it; later starts only pass on the new pixel size. stop cancels the subscription and drops the
 * source, so isRunning turns false and paint draws nothing until start is called again. make
 * chooses between them with isGifPath.
 */
#include "Features/Lock/PreviewPicture.h"

#include <QPainter>

#include <cmath>
#include <utility>

#include "Features/Lock/BackgroundPainter.h"
#include "Features/Lock/BackgroundPainting.h"
#include "Features/Lock/MovieFrameSource.h"
#include "Features/Lock/VideoFrameSource.h"
#include "Platform/QtMainExecutor.h"
#include "Runtime/ObserverToken.h"
#include "Runtime/RuntimeDependencies.h"
#include "Services/VideoPlayback/VideoPlayback.h"

namespace lumenvale {
namespace {

// Converts the logical size to device pixels, rounded: 200.4 x 100 at ratio 1.5 gives 301 x 150.
QSize pixels(QSizeF size, qreal ratio) {
    return {static_cast<int>(std::lround(size.width() * ratio)),
            static_cast<int>(std::lround(size.height() * ratio))};
}

class GifPicture final : public PreviewPicture {
public:
    GifPicture(std::filesystem::path path, Changed changed)
        : path_(std::move(path)), changed_(std::move(changed)) {}

    void start(QSizeF size, qreal pixelRatio) override {
        if (!source_) {
            // Created with no scaled size; the decode size is set just below, once the fitted
            // picture is known.
            source_ = std::make_shared<MovieFrameSource>(path_, QSize());
            observation_ = source_->observe(changed_);
        }
        // Decoded at the size it is shown, so painting scales nothing.
        const QRectF picture = proportionalFit(source_->naturalSize(), QRectF(QPointF(), size));
        // An empty fit leaves the decode size as it was.
        if (!picture.isEmpty()) {
            source_->setTargetSize(pixels(picture.size(), pixelRatio));
        }
    }

    void stop() override {
        // Cancelling first takes changed_ out of the source's observer list before the source is
        // dropped.
        observation_.cancel();
        source_.reset();
    }

    bool isRunning() const override { return source_ != nullptr; }

    void paint(QPainter& painter, const QRectF& bounds, double opacity) override {
        if (!source_ || opacity <= 0) {
            return;
        }
        const QImage image = source_->currentImage();
        if (image.isNull()) {
            return;
        }
        painter.save();
        // Multiplying keeps any opacity the caller already set on the painter.
        painter.setOpacity(painter.opacity() * opacity);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The whole decoded frame is drawn into the fit of bounds, so a frame decoded at device
        // pixels lands on the logical rectangle.
        painter.drawImage(proportionalFit(source_->naturalSize(), bounds), image, QRectF(image.rect()));
        painter.restore();
    }

private:
    std::filesystem::path path_;
    Changed changed_;
    std::shared_ptr<MovieFrameSource> source_;
    ObserverToken observation_;
};

class VideoPicture final : public PreviewPicture {
public:
    VideoPicture(std::filesystem::path path, Changed changed)
        : path_(std::move(path)),
          changed_(std::move(changed)),
          environment_{std::make_shared<QtMainExecutor>(), dependency<ContinuousClockKey>(), {}} {}

    void start(QSizeF size, qreal pixelRatio) override {
        const QSize target = pixels(size, pixelRatio);
        // An empty view starts nothing and leaves any running source as it is.
        if (target.isEmpty()) {
            return;
        }
        if (source_) {
            source_->setTargetSize(target);
            return;
        }
        source_ =
            std::make_shared<VideoFrameSource>(environment_, path_, VideoLoopType::normal, target, false);
        observation_ = source_->observe(changed_);
    }

    void stop() override {
        observation_.cancel();
        source_.reset();
    }

    bool isRunning() const override { return source_ != nullptr; }

    void paint(QPainter& painter, const QRectF& bounds, double opacity) override {
        if (!source_) {
            return;
        }
        const QSize picture = source_->pictureSize();
        if (picture.isEmpty()) {
            return;
        }
        // aspectFillSlice picks the part of the picture that has the bounds' proportions, so the
        // overflow is cut off. painter_ is kept across paints.
        painter_.paint(painter, *source_, bounds, aspectFillSlice(picture, bounds.size()), opacity);
    }

private:
    std::filesystem::path path_;
    Changed changed_;
    VideoPlayback::Environment environment_;
    std::shared_ptr<VideoFrameSource> source_;
    ObserverToken observation_;
    BackgroundPainter painter_;
};

}  // namespace

std::unique_ptr<PreviewPicture> PreviewPicture::make(const std::filesystem::path& path, Changed changed) {
    return isGifPath(path) ? gif(path, std::move(changed)) : video(path, std::move(changed));
}

std::unique_ptr<PreviewPicture> PreviewPicture::gif(std::filesystem::path path, Changed changed) {
    return std::make_unique<GifPicture>(std::move(path), std::move(changed));
}

std::unique_ptr<PreviewPicture> PreviewPicture::video(std::filesystem::path path, Changed changed) {
    return std::make_unique<VideoPicture>(std::move(path), std::move(changed));
}

}  // namespace lumenvale
