#include "App/LockScreenPreview.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <filesystem>
#include <utility>

#include "App/CheckerboardPattern.h"
#include "Components/Dimming.h"
#include "Components/StyleTokens.h"
#include "Components/ToQString.h"
#include "Features/Lock/VideoPreviewView.h"

namespace lumenvale {
namespace {

constexpr qreal kRadius = 8;
constexpr qreal kSquare = 10;

QPainterPath roundedClip(const QRectF& bounds) {
    QPainterPath path;
    path.addRoundedRect(bounds, kRadius, kRadius);
    return path;
}

}  // namespace

// The colour and the hint, above the video layer.
class LockScreenPreview::Overlay : public QWidget {
public:
    explicit Overlay(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("previewOverlay"));
    }

    QColor color;
    QString hint;
    bool coversCorners = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds(rect());
        const QPainterPath clip = roundedClip(bounds);
        painter.fillPath(clip, color);
        if (coversCorners) {
            // The video layer is a rectangle: round its corners by painting the page's background over them.
            QPainterPath corners;
            corners.addRect(bounds);
            painter.fillPath(corners.subtracted(clip), Color::windowBackground(palette()));
        }
        if (hint.isEmpty()) {
            return;
        }
        const QFont font = Font::system(10);
        const QFontMetricsF metrics(font);
        const qreal width = bounds.width() - 24;
        const QStringList lines = LockScreenPreview::hintLines(hint, font, width);
        painter.setFont(font);
        painter.setPen(QColor::fromRgbF(1, 1, 1, 0.7f));
        qreal y = bounds.bottom() - 10 - lines.size() * metrics.height();
        for (const QString& line : lines) {
            painter.drawText(QRectF(12, y, width, metrics.height()), Qt::AlignCenter, line);
            y += metrics.height();
        }
    }
};

LockScreenPreview::LockScreenPreview(std::shared_ptr<const DependencyValues> dependencies, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), overlay_(new Overlay(this)) {
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LockScreenPreview::present(const SettingsState& settings) {
    const QString identity = LockScreenPreview::identity(settings);
    if (identity != identity_) {
        identity_ = identity;
        rebuildVideoLayer(settings);
    }
    if (videoLayer_) {
        setWidgetOpacity(videoLayer_, settings.videoOpacity);
    }
    const CodableColor& c = settings.overlayColor;
    overlay_->color =
        QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
                         static_cast<float>(c.alpha * settings.overlayOpacity));
    overlay_->hint = settings.showLockHintText ? toQString(settings.effectiveLockHintText()) : QString();
    overlay_->coversCorners = videoLayer_ != nullptr;
    overlay_->update();
}

QString LockScreenPreview::identity(const SettingsState& settings) {
    const QString path = settings.backgroundVideoPath ? toQString(*settings.backgroundVideoPath) : QString();
    return QStringList{settings.videoEnabled ? "true" : "false", path,
                       settings.showLockHintText ? "true" : "false", toQString(settings.customLockHintText)}
        .join('-');
}

QStringList LockScreenPreview::hintLines(const QString& text, const QFont& font, qreal width) {
    QStringList lines;
    if (text.isEmpty() || width <= 0) {
        return lines;
    }
    QTextLayout layout(text, font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QTextLine> laid;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        laid.append(line);
    }
    layout.endLayout();
    for (int i = 0; i < laid.size() && i < 2; ++i) {
        const QTextLine& line = laid[i];
        if (i == 1 && laid.size() > 2) {
            lines.append(QFontMetricsF(font).elidedText(text.mid(line.textStart()).simplified(),
                                                        Qt::ElideRight, width));
        } else {
            lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
        }
    }
    return lines;
}

void LockScreenPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(roundedClip(QRectF(rect())));
    CheckerboardPattern{kSquare}.paint(painter, QRectF(rect()), QColor(128, 128, 128));
}

void LockScreenPreview::resizeEvent(QResizeEvent*) {
    if (videoLayer_) {
        videoLayer_->setGeometry(rect());
    }
    overlay_->setGeometry(rect());
}

void LockScreenPreview::rebuildVideoLayer(const SettingsState& settings) {
    delete videoLayer_;
    videoLayer_ = nullptr;
    if (settings.videoEnabled && settings.backgroundVideoPath) {
        DependencyScope scope(dependencies_);
        videoLayer_ = new VideoPreviewView(std::filesystem::path(*settings.backgroundVideoPath), this);
    }
    if (videoLayer_) {
        videoLayer_->setObjectName(QStringLiteral("previewVideoLayer"));
        videoLayer_->setGeometry(rect());
        videoLayer_->show();
        overlay_->raise();
    }
}

}  // namespace lumenvale
