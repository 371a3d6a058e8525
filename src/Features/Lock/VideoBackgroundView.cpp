/*
 * Paints a video or GIF file as a widget background, either the whole picture or this screen's
 * slice of a picture spanning all screens. The constructor checks the file and prepares a playback
 * environment for video. The frame source is made on first show and remade on resize when the
 * pixel size changes, and it is shared through sharedSource with every view that has the same key.
 * Each source change updates the opaque-paint attribute and schedules a repaint, and paintEvent
 * draws the chosen slice at the current opacity.
 */
#include "Features/Lock/VideoBackgroundView.h"

#include <QPainter>
#include <QResizeEvent>
#include <QShowEvent>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include "Clients/VideoReverserClient.h"
#include "Features/Lock/BackgroundPainting.h"
#include "Features/Lock/BackgroundSource.h"
#include "Features/Lock/MovieFrameSource.h"
#include "Features/Lock/VideoFrameSource.h"
#include "Platform/QtMainExecutor.h"
#include "Runtime/DependencyValues.h"
#include "Runtime/RuntimeDependencies.h"
#include "Services/FileIdentity.h"
#include "Services/FileLog.h"

namespace lumenvale {

VideoBackgroundView::VideoBackgroundView(std::filesystem::path path, VideoLoopType loopType,
                                         std::optional<ScreenSpanInfo> spanInfo, QWidget* parent)
    : QWidget(parent), path_(std::move(path)), loopType_(loopType), spanInfo_(spanInfo) {
    isGif_ = isGifPath(path_);
    // When the check fails, showsFile_ stays false, so attachSource never makes a source and the
    // view paints nothing.
    if (!checkFile()) {
        return;
    }
    showsFile_ = true;
    if (const auto identity = FileIdentity::of(path_)) {
        fileIdentity_ = identity->text();
    }
    // Only video needs the environment. The reverser client is taken for bounce loops only, and
    // other loop types get a default one.
    if (!isGif_) {
        environment_ = {
            std::make_shared<QtMainExecutor>(), dependency<ContinuousClockKey>(),
            loopType == VideoLoopType::bounce ? dependency<VideoReverserClientKey>() : VideoReverserClient{}};
    }
}

VideoBackgroundView::~VideoBackgroundView() = default;

bool VideoBackgroundView::checkFile() const {
    std::error_code error;
    if (!std::filesystem::exists(path_, error)) {
        fileLog("🎬 Video file does not exist: " + path_.string(), FileLogLevel::error);
        return false;
    }
    // AT_EACCESS checks read access with the effective user and group ids.
    if (::faccessat(AT_FDCWD, path_.c_str(), R_OK, AT_EACCESS) != 0) {
        fileLog("🎬 Video file not readable (permission denied): " + path_.string(), FileLogLevel::error);
        fileLog("🎬 User should re-select video in Settings", FileLogLevel::warning);
        return false;
    }
    return true;
}

const VideoPlayback* VideoBackgroundView::playback() const {
    // Only a video source has playback, so a GIF source or no source gives null.
    const auto* video = dynamic_cast<const VideoFrameSource*>(source_.get());
    return video ? &video->playback() : nullptr;
}

QSize VideoBackgroundView::pixelSize(QSizeF logical) const {
    const double ratio = devicePixelRatioF();
    // Each dimension is rounded to the nearest pixel, so 100.5 logical at ratio 1.5 gives 151.
    return {static_cast<int>(std::lround(logical.width() * ratio)),
            static_cast<int>(std::lround(logical.height() * ratio))};
}

QSize VideoBackgroundView::pictureSize() const {
    // Spanning, the picture covers the bounding box of all screens, whatever the view's size.
    return spanInfo_ ? pixelSize({spanInfo_->totalWidth, spanInfo_->totalHeight}) : pixelSize(size());
}

void VideoBackgroundView::attachSource() {
    const QSize pixels = pictureSize();
    // Any non-empty size attaches the first source, but a source of an unchanged size is kept.
    if (!showsFile_ || pixels.isEmpty() || (source_ && pixels == attachedSize_)) {
        return;
    }
    // The old source's observation is cancelled before the source is dropped, so its later changes
    // no longer reach this view.
    sourceObservation_.cancel();
    source_.reset();
    attachedSize_ = pixels;
    auto make = [this, pixels]() -> std::shared_ptr<BackgroundSource> {
        if (isGif_) {
            return std::make_shared<MovieFrameSource>(path_, pixels);
        }
        return std::make_shared<VideoFrameSource>(environment_, path_, loopType_, pixels, true);
    };
    // Views showing the same picture at the same size share one source: the screens of a span, and
    // screens of one size that each show the whole picture. A GIF ignores the loop type.
    const int loop = isGif_ ? -1 : static_cast<int>(loopType_);
    source_ = sharedSource({path_.string(), fileIdentity_, loop, pixels.width(), pixels.height()}, make);
    sourceObservation_ = source_->observe([this] { sourceChanged(); });
    // This call applies the source's current state at once, without waiting for its first change.
    sourceChanged();
}

void VideoBackgroundView::sourceChanged() {
    // The view is marked opaque only when it is fully opaque and a picture exists, so Qt skips
    // erasing behind it. Otherwise whatever lies beneath shows through.
    setAttribute(Qt::WA_OpaquePaintEvent, opacity_ >= 1.0 && !source_->pictureSize().isEmpty());
    update();
}

void VideoBackgroundView::setOpacity(double opacity) {
    // Clamping first means that values outside 0 to 1 which clamp to the current opacity cause no
    // repaint.
    opacity = std::clamp(opacity, 0.0, 1.0);
    if (opacity == opacity_) {
        return;
    }
    opacity_ = opacity;
    // Without a source, the value is only stored, and the next sourceChanged call from
    // attachSource applies it.
    if (source_) {
        sourceChanged();
    }
}

void VideoBackgroundView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    attachSource();
}

void VideoBackgroundView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Before the first show, the source is left to showEvent. With a span, the picture size
    // ignores the view size, so attachSource returns early.
    if (source_) {
        attachSource();
    }
}

void VideoBackgroundView::paintEvent(QPaintEvent*) {
    if (!source_ || opacity_ <= 0.0) {
        return;
    }
    const QSize picture = source_->pictureSize();
    if (picture.isEmpty()) {
        return;
    }
    QRectF from;
    // A span takes this screen's slice of the box, a GIF is drawn whole into the view, and a video
    // is cropped to fill the view while keeping its aspect.
    if (spanInfo_) {
        from = spanSlice(picture, *spanInfo_, QSizeF(size()));
    } else if (isGif_) {
        from = QRectF(QPointF(0, 0), QSizeF(picture));
    } else {
        from = aspectFillSlice(picture, QSizeF(size()));
    }
    QPainter painter(this);
    painter_.paint(painter, *source_, QRectF(rect()), from, opacity_);
}

}  // namespace lumenvale
