/*
 * Paints the settings page's preview of the lock screen, and rebuilds the background picture only
 * when the video's identity string changes. `present` stores the opacity, colour and hint, then
 * repaints. `paintEvent` paints them, clipped to a rounded rectangle, with the hint wrapped above
 * the bottom edge.
 */
#include "App/LockScreenPreview.h"

#include <QPainter>
#include <QPainterPath>

#include <filesystem>
#include <utility>

#include "App/CheckerboardPattern.h"
#include "Components/StyleTokens.h"
#include "Components/TextLines.h"
#include "Components/ToQString.h"
#include "Services/FileIdentity.h"

namespace lumenvale {
namespace {

// Corner radius of the clip, in points.
constexpr qreal kRadius = 8;
// Side of one checkerboard square, in points.
constexpr qreal kSquare = 10;

}  // namespace

LockScreenPreview::LockScreenPreview(std::shared_ptr<const DependencyValues> dependencies, QWidget* parent)
    : PreviewPictureView(parent), dependencies_(std::move(dependencies)) {
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LockScreenPreview::present(const SettingsState& settings) {
    const QString identity = LockScreenPreview::identity(settings);
    if (identity != identity_) {
        identity_ = identity;
        if (settings.videoEnabled && settings.backgroundVideoPath) {
            // The scope makes the picture built here take its clock from the preview's own
            // dependencies.
            DependencyScope scope(dependencies_);
            setPicture(PreviewPicture::make(std::filesystem::path(*settings.backgroundVideoPath),
                                            repaintOnChange()));
            emit pictureRestarted();
        } else {
            // With the video off or no path set, the preview shows no picture, only the
            // checkerboard and the colour.
            setPicture(nullptr);
        }
    }
    videoOpacity_ = settings.videoOpacity;
    const CodableColor& c = settings.overlayColor;
    // The colour's own alpha is scaled by the overlay opacity: an alpha of 1.0 at an opacity of
    // 0.9 paints at 0.9.
    color_ =
        QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
                         static_cast<float>(c.alpha * settings.overlayOpacity));
    hint_ = settings.showLockHintText ? toQString(settings.effectiveLockHintText()) : QString();
    update();
}

QString LockScreenPreview::identity(const SettingsState& settings) {
    QString path;
    QString file;
    if (settings.backgroundVideoPath) {
        path = toQString(*settings.backgroundVideoPath);
        // A new background is copied over the old one's name: the file itself tells them apart.
        if (const auto identity = FileIdentity::of(*settings.backgroundVideoPath)) {
            file = toQString(identity->text());
        }
    }
    // A path with no readable file identity leaves the file part empty, so the file appearing
    // later still changes the string.
    return QStringList{settings.videoEnabled ? "true" : "false", path, file,
                       settings.showLockHintText ? "true" : "false", toQString(settings.customLockHintText)}
        .join('-');
}

void LockScreenPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    QPainterPath clip;
    clip.addRoundedRect(bounds, kRadius, kRadius);
    painter.save();
    painter.setClipPath(clip);
    CheckerboardPattern{kSquare}.paint(painter, bounds, QColor(128, 128, 128));
    paintPicture(painter, bounds, videoOpacity_);
    painter.fillRect(bounds, color_);
    painter.restore();

    // The hint, near the bottom edge: at most two lines, 12 points in from each side.
    if (hint_.isEmpty()) {
        return;
    }
    const QFont font = Font::system(10);
    const QFontMetricsF metrics(font);
    // Leaves 12 points free on each side, matching the x of 12 below.
    const qreal width = bounds.width() - 24;
    const QStringList lines = wrappedLines(hint_, font, width, 2);
    painter.setFont(font);
    painter.setPen(QColor::fromRgbF(1, 1, 1, 0.7f));
    // Stacks the lines upward from 10 points above the bottom: with a height of 100 and two
    // 13-point lines, the first starts at y = 64.
    qreal y = bounds.bottom() - 10 - lines.size() * metrics.height();
    for (const QString& line : lines) {
        painter.drawText(QRectF(12, y, width, metrics.height()), Qt::AlignCenter, line);
        y += metrics.height();
    }
}

}  // namespace lumenvale
