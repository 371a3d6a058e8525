/*
 * Builds the settings preview as a fixed-height strip made of stacked widgets. `Composition`
 * paints the checkerboard, owns an optional video layer made by the factory, and keeps an
 * `Overlay` child on top that paints the colour, the rounded corners and the hint. `present`
 * rebuilds the video layer only when `identity` changes and updates the opacities and colour on
 * every call. The section calls `present` whenever one of the shown settings changes. The static
 * `hintLines` decides which hint text fits in two lines.
 */
#include "App/PreviewSection.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>

#include <utility>

#include "App/CheckerboardPattern.h"
#include "App/SettingsRows.h"
#include "Components/Dimming.h"
#include "Components/StyleTokens.h"
#include "Components/ToQString.h"
#include "Services/LocalizationManager.h"

namespace lumenvale {
namespace {

// Strip height, corner radius, and the side of one checkerboard square, all in points.
constexpr int kHeight = 100;
constexpr qreal kRadius = 8;
constexpr qreal kSquare = 10;

// Starts as an empty function. An empty factory makes no video layer, because `rebuildVideoLayer`
// checks it before calling. Each section copies the factory when it is built, so a later
// `setDefaultVideoLayerFactory` does not reach sections that already exist.
PreviewSection::VideoLayerFactory& defaultFactory() {
    static PreviewSection::VideoLayerFactory factory;
    return factory;
}

QPainterPath roundedClip(const QRectF& bounds) {
    QPainterPath path;
    path.addRoundedRect(bounds, kRadius, kRadius);
    return path;
}

}  // namespace

// The layers in one place: the checkerboard painted here, the video layer as a child above it, and the
// colour with the hint painted by a child above that.
class PreviewSection::Composition : public QWidget {
public:
    explicit Composition(VideoLayerFactory factory, QWidget* parent)
        : QWidget(parent), factory_(std::move(factory)), overlay_(new Overlay(this)) {
        setFixedHeight(kHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // Rebuilding the layer restarts the video, so it happens only when the identity changes. The
    // opacity, the colour and the hint are applied on every call.
    void present(const SettingsState& settings) {
        const QString identity = PreviewSection::identity(settings);
        if (identity != identity_) {
            identity_ = identity;
            rebuildVideoLayer(settings);
        }
        if (videoLayer_) {
            setWidgetOpacity(videoLayer_, settings.videoOpacity);
        }
        const CodableColor& c = settings.overlayColor;
        // The colour's own alpha is multiplied by the overlay opacity; for example, an alpha of
        // 0.8 at an opacity of 0.5 paints at 0.4.
        overlay_->color = QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green),
                                           static_cast<float>(c.blue),
                                           static_cast<float>(c.alpha * settings.overlayOpacity));
        overlay_->hint = settings.showLockHintText ? toQString(settings.effectiveLockHintText()) : QString();
        // The corners need covering only when a video layer is there; the checkerboard below is
        // already clipped.
        overlay_->coversCorners = videoLayer_ != nullptr;
        overlay_->update();
    }

    // The hint follows the interface language while the user's text is empty.
    void languageChanged(const SettingsState& settings) {
        // Only the hint changes here. The identity is not touched, so a language change never
        // restarts the video.
        overlay_->hint = settings.showLockHintText ? toQString(settings.effectiveLockHintText()) : QString();
        overlay_->update();
    }

    QWidget* videoLayer() const { return videoLayer_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The clip keeps the checkerboard inside the rounded rectangle.
        painter.setClipPath(roundedClip(QRectF(rect())));
        CheckerboardPattern{kSquare}.paint(painter, QRectF(rect()), QColor(128, 128, 128));
    }

    // Both children are sized by hand, not by a layout, so each resize stretches them back over
    // the whole strip.
    void resizeEvent(QResizeEvent*) override {
        if (videoLayer_) {
            videoLayer_->setGeometry(rect());
        }
        overlay_->setGeometry(rect());
    }

private:
    struct Overlay : QWidget {
        explicit Overlay(QWidget* parent) : QWidget(parent) {
            // Mouse events pass through the overlay to the widgets under it.
            setAttribute(Qt::WA_TransparentForMouseEvents);
            setObjectName("previewOverlay");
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
                // The video layer is a rectangle: round its corners by painting the page's background over
                // them.
                QPainterPath corners;
                corners.addRect(bounds);
                painter.fillPath(corners.subtracted(clip), Color::windowBackground(palette()));
            }
            if (hint.isEmpty()) {
                return;
            }
            const QFont font = Font::system(10);
            const QFontMetricsF metrics(font);
            // The text area leaves 12 points on each side, so its left edge is at x = 12.
            const qreal width = bounds.width() - 24;
            const QStringList lines = PreviewSection::hintLines(hint, font, width);
            painter.setFont(font);
            painter.setPen(QColor::fromRgbF(1, 1, 1, 0.7f));
            // The lines are stacked upward from 10 points above the bottom. For example, on the
            // 100-point strip with a line height of 13, two lines start at y = 64 and y = 77.
            qreal y = bounds.bottom() - 10 - lines.size() * metrics.height();
            for (const QString& line : lines) {
                painter.drawText(QRectF(12, y, width, metrics.height()), Qt::AlignCenter, line);
                y += metrics.height();
            }
        }
    };

    void rebuildVideoLayer(const SettingsState& settings) {
        // The old layer is deleted first, so at most one video layer is ever a child.
        delete videoLayer_;
        videoLayer_ = nullptr;
        // A layer is made only when the video is on, a path is set and there is a factory; the
        // factory itself may still return nullptr.
        if (settings.videoEnabled && settings.backgroundVideoPath && factory_) {
            videoLayer_ = factory_(toQString(*settings.backgroundVideoPath), this);
        }
        if (videoLayer_) {
            videoLayer_->setObjectName("previewVideoLayer");
            videoLayer_->setGeometry(rect());
            // A child created after its parent is already shown is not shown on its own, so this
            // call is needed.
            videoLayer_->show();
            // A new child is stacked above its siblings, so the overlay is raised again to stay
            // above the video.
            overlay_->raise();
        }
    }

    VideoLayerFactory factory_;
    Overlay* overlay_;
    QWidget* videoLayer_ = nullptr;
    // `identity` always joins four parts with three '-', so it can never equal "\n", and the first
    // `present` always builds.
    QString identity_ = QStringLiteral("\n");  // no identity yet: the first show builds
};

void PreviewSection::setDefaultVideoLayerFactory(VideoLayerFactory factory) {
    defaultFactory() = std::move(factory);
}

PreviewSection::PreviewSection(Store<AppFeature>& store, QWidget* parent)
    : PreviewSection(store, defaultFactory(), parent) {}

// The composition gets its own copy of the factory, taken before anything is shown.
PreviewSection::PreviewSection(Store<AppFeature>& store, VideoLayerFactory factory, QWidget* parent)
    : QWidget(parent), store_(store), factory_(std::move(factory)) {
    auto* section = SettingsRows::column(this, 12);
    header_ = new SectionHeader(QString(), "eye", this);
    section->addWidget(header_);
    composition_ = new Composition(factory_, this);
    composition_->setObjectName("previewComposition");
    section->addWidget(composition_);

    observation_ =
        store_.observe([this](const AppFeature::State& previous, const AppFeature::State& current) {
            const SettingsState& a = previous.settings;
            const SettingsState& b = current.settings;
            // The observer lists every setting the preview shows; `present` then decides whether
            // the change needs a rebuild or just a repaint.
            if (a.showLockHintText != b.showLockHintText || a.customLockHintText != b.customLockHintText ||
                a.videoEnabled != b.videoEnabled || a.backgroundVideoPath != b.backgroundVideoPath ||
                a.videoOpacity != b.videoOpacity || a.overlayColor != b.overlayColor ||
                a.overlayOpacity != b.overlayOpacity) {
                render();
            }
        });
    languageObservation_ = observeLanguage(this, [this] { retranslate(); });
    // `retranslate` sets only the header and the hint, so `render` then applies everything else
    // for the first time.
    retranslate();
    render();
}

PreviewSection::~PreviewSection() = default;

QString PreviewSection::identity(const SettingsState& settings) {
    // With video on, a path "/v.mp4", the hint on and an empty custom text, the result is
    // "true-/v.mp4-true-".
    const QString path = settings.backgroundVideoPath ? toQString(*settings.backgroundVideoPath) : QString();
    return QStringList{settings.videoEnabled ? "true" : "false", path,
                       settings.showLockHintText ? "true" : "false", toQString(settings.customLockHintText)}
        .join('-');
}

QStringList PreviewSection::hintLines(const QString& text, const QFont& font, qreal width) {
    QStringList lines;
    // Empty text, or no room to lay it out, gives no lines at all.
    if (text.isEmpty() || width <= 0) {
        return lines;
    }
    QTextLayout layout(text, font);
    QTextOption option(Qt::AlignHCenter);
    // Words that do not fit the width are still broken anywhere, so each laid line fits in
    // `width`.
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
        // When the text wraps to three or more lines, the second line becomes everything from its
        // start to the end, with whitespace collapsed and cut with an ellipsis at `width`.
        if (i == 1 && laid.size() > 2) {
            lines.append(QFontMetricsF(font).elidedText(text.mid(line.textStart()).simplified(),
                                                        Qt::ElideRight, width));
        } else {
            // Trimming drops the spaces that wrapping leaves at a line's end.
            lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
        }
    }
    return lines;
}

QWidget* PreviewSection::composition() const {
    return composition_;
}

QWidget* PreviewSection::videoLayer() const {
    // nullptr while no video layer is shown.
    return composition_->videoLayer();
}

void PreviewSection::render() {
    composition_->present(store_.state().settings);
}

void PreviewSection::retranslate() {
    header_->setTitle(toQString(localized("settings.preview")));
    composition_->languageChanged(store_.state().settings);
}

}  // namespace lumenvale
