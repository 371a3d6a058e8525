/*
 * Builds the widget of one lock overlay window. It stacks a video layer (when this screen plays
 * video) and a colour layer that also takes background taps; on the primary screen it adds the
 * opacity panel, the lock indicator, the hint and, on activity, the unlock panel. activity_
 * decides when the unlock UI shows. Activity comes from an application-wide event filter installed
 * on show, from taps and from the sliders, and a one-second idle check hides the UI again.
 * revealAnimation_ drives the single value reveal_ through applyReveal, which fades and slides the
 * panels, and layoutLayers places every layer. Opacities come from LiveOpacityManager, whose
 * changes repaint the layers and sliders.
 */
#include "Features/Lock/LockOverlayView.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QInputEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

#include "Components/SteppedCircleSlider.h"
#include "Features/Lock/LockIndicator.h"
#include "Features/Lock/LockSymbols.h"
#include "Features/Lock/OverlayPlatform.h"
#include "Features/Lock/OverlayStyle.h"
#include "Features/Lock/OverlayUnlockPanel.h"
#include "Features/Lock/VideoBackgroundView.h"
#include "Services/FileLog.h"
#include "Services/LiveOpacityManager.h"
#include "Services/LocalizationManager.h"
#include "Services/Trace.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;

QColor white(double alpha) {
    QColor color(Qt::white);
    color.setAlphaF(alpha);
    return color;
}

QLabel* whiteLabel(const QString& text, int pixelSize, double alpha, QWidget* parent,
                   QFont::Weight weight = QFont::Normal) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, white(alpha));
    label->setPalette(palette);
    // Labels let clicks through to the colour layer, which takes the taps.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

QColor colorOf(const CodableColor& color, double opacity) {
    // Each channel is clamped to 0..1. The alpha is the colour's alpha times the opacity, clamped:
    // 0.8 with 0.5 gives 0.4, and 1.0 with 1.2 gives 1.0.
    QColor result = QColor::fromRgbF(static_cast<float>(std::clamp(color.red, 0.0, 1.0)),
                                     static_cast<float>(std::clamp(color.green, 0.0, 1.0)),
                                     static_cast<float>(std::clamp(color.blue, 0.0, 1.0)));
    result.setAlphaF(static_cast<float>(std::clamp(color.alpha * opacity, 0.0, 1.0)));
    return result;
}

// A screen other than the primary while the video plays on the primary alone.
bool isBlack(const LockOverlayContent& content) {
    return content.videoEnabled && content.videoDisplayMode == VideoDisplayMode::primaryOnly &&
           !content.placement.isPrimaryScreen;
}

bool playsVideo(const LockOverlayContent& content) {
    // Enabled video without a path shows only the colour.
    return !isBlack(content) && content.videoEnabled && content.backgroundVideoPath.has_value();
}

// Only these events count as activity: releases are not counted, so a click counts once, by its
// press.
bool isMonitoredActivity(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::KeyPress:
        case QEvent::Wheel:
            return true;
        default:
            return false;
    }
}

}  // namespace

// The colour (or black) over the video, and the tap target of the whole window.
class LockOverlayView::ColorLayer : public QWidget {
public:
    explicit ColorLayer(LockOverlayView& view) : QWidget(&view), view_(view) {}
    void setColor(const QColor& color) {
        // Only a changed colour schedules a repaint.
        if (color != color_) {
            color_ = color;
            update();
        }
    }
    QColor color() const { return color_; }

protected:
    void paintEvent(QPaintEvent*) override {
        trace("overlay colour painted");
        QPainter painter(this);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.fillRect(rect(), color_);
    }
    // Accepting the press makes Qt send the matching release to this layer.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A tap on the background reports activity on the primary screen only.
        if (rect().contains(event->position().toPoint()) && view_.content_.placement.isPrimaryScreen) {
            view_.recordUserActivity();
        }
    }

private:
    LockOverlayView& view_;
    QColor color_ = Qt::transparent;
};

// The colour and video opacity sliders in the primary overlay's top left corner: a card with a soft shadow,
// inside a frame that leaves the shadow room and fades as a whole.
class LockOverlayView::OpacityPanel : public QWidget {
public:
    // Margin on every side of the card for its shadow; the panel is therefore kPanelWidth + 32
    // wide.
    static constexpr int kShadowRoom = 16;

    explicit OpacityPanel(QWidget* parent) : QWidget(parent), card_(new Card(this)) {
        auto* frame = new QVBoxLayout(this);
        frame->setContentsMargins(kShadowRoom, kShadowRoom, kShadowRoom, kShadowRoom);
        frame->addWidget(card_);
        card_->setFixedWidth(kPanelWidth);
        fade_ = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(fade_);
    }
    QWidget* card() const { return card_; }
    void setFade(double opacity) { fade_->setOpacity(opacity); }

private:
    class Card : public QWidget {
    public:
        explicit Card(QWidget* parent) : QWidget(parent) {}

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter painter(this);
            paintMaterial(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12);
        }
    };

    void paintEvent(QPaintEvent*) override {
        // The card's shadow, in the room the frame leaves around it.
        QPainter painter(this);
        paintSoftShadow(painter, QRectF(card_->geometry()), 12, 10, 5, 0.3);
    }

    QWidget* card_;
    QGraphicsOpacityEffect* fade_;
};

LockOverlayView::LockOverlayView(LockOverlayContent content, Environment environment, QWidget* parent)
    : QWidget(parent),
      content_(std::move(content)),
      environment_(std::move(environment)),
      activity_(environment_.clock->now(),
                std::chrono::duration_cast<Duration>(std::chrono::duration<double>(content_.idleTimeout))),
      revealAnimation_(std::make_unique<QVariantAnimation>()) {
    trace("overlay view building");
    setAttribute(Qt::WA_TranslucentBackground);
    QPalette dark = palette();
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::Base, QColor(44, 44, 46));
    setPalette(dark);

    const bool primary = content_.placement.isPrimaryScreen;
    const auto text = [this](const char* key) {
        // Texts come from the environment's localization when one is set, else from the global
        // lookup.
        return QString::fromStdString(environment_.localization ? environment_.localization->text(key)
                                                                : localized(key));
    };

    // 1. Background: the video layer under the colour, or black.
    if (playsVideo(content_)) {
        const bool span = content_.videoDisplayMode == VideoDisplayMode::spanAcrossMonitors;
        // Only the span mode hands the video this screen's span info; every other mode gets none.
        videoLayer_ = new VideoBackgroundView(*content_.backgroundVideoPath, content_.videoLoopType,
                                              span ? content_.placement.screenSpanInfo : std::nullopt, this);
        videoLayer_->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Lowered so it sits beneath the colour layer, which is created next.
        videoLayer_->lower();
    }
    // 2. The colour, which also takes the taps.
    colorLayer_ = new ColorLayer(*this);

    // Secondary screens get only the background layers.
    if (primary) {
        // 3. Top bar: the opacity panel and the indicator.
        if (opacityPanelAllowed()) {
            opacityPanel_ = new OpacityPanel(this);
            QWidget* card = opacityPanel_->card();
            auto* column = new QVBoxLayout(card);
            column->setContentsMargins(16, 16, 16, 16);
            column->setSpacing(16);
            auto* header = new QHBoxLayout;
            header->setSpacing(8);
            header->addWidget(new LockSymbolView(LockSymbol::sliders, 14, Qt::white, card));
            header->addWidget(whiteLabel(text("settings.opacity"), 14, 1.0, card, QFont::DemiBold));
            header->addStretch();
            column->addLayout(header);
            auto* groups = new QVBoxLayout;
            groups->setSpacing(12);
            auto addGroup = [&](LockSymbol symbol, const char* key, bool video) {
                auto* group = new QVBoxLayout;
                group->setSpacing(6);
                auto* labelRow = new QHBoxLayout;
                labelRow->setSpacing(6);
                labelRow->addWidget(new LockSymbolView(symbol, 12, white(0.9), card));
                labelRow->addWidget(whiteLabel(text(key), 12, 0.9, card));
                labelRow->addStretch();
                group->addLayout(labelRow);
                LiveOpacityManager* live = environment_.liveOpacity;
                // The getter reads the live value, so a slider shows changes made from any window.
                // The setter counts as activity, updates the live value, then calls the content's
                // callback.
                SteppedCircleSlider::Binding binding{
                    [live, video] { return video ? live->videoOpacity() : live->colorOpacity(); },
                    [this, live, video](double value) {
                        recordUserActivity();
                        if (video) {
                            live->updateVideoOpacity(value);
                            if (content_.onVideoOpacityChanged) {
                                content_.onVideoOpacityChanged(value);
                            }
                        } else {
                            live->updateColorOpacity(value);
                            if (content_.onColorOpacityChanged) {
                                content_.onColorOpacityChanged(value);
                            }
                        }
                    }};
                // Range 0 to 1 in steps of 0.01.
                auto* slider = new SteppedCircleSlider(std::move(binding), {0, 1}, 0.01, true, card);
                slider->setPalette(dark);
                group->addWidget(slider);
                groups->addLayout(group);
                return slider;
            };
            if (content_.allowColorOpacityControl) {
                colorSlider_ = addGroup(LockSymbol::palette, "settings.colorSettings.colorOpacity", false);
            }
            // A video slider only when video is enabled, matching opacityPanelAllowed.
            if (content_.allowVideoOpacityControl && content_.videoEnabled) {
                videoSlider_ = addGroup(LockSymbol::film, "settings.videoSettings.videoOpacity", true);
            }
            column->addLayout(groups);
            // Sized while its layouts are complete, then hidden until applyReveal shows it.
            opacityPanel_->adjustSize();
            opacityPanel_->hide();
        }
        LockIndicatorModel model{content_.isLocked, content_.lockStartTime, content_.lockEndTime,
                                 content_.showTimer, content_.showClock};
        indicator_ = new LockIndicator(
            model, {environment_.date, environment_.clock, environment_.localization}, this);

        // 4. Centre: the hint (the unlock panel comes with its store, on the first activity).
        if (content_.showHintText) {
            hint_ = new QWidget(this);
            hint_->setAttribute(Qt::WA_TransparentForMouseEvents);
            auto* stack = new QVBoxLayout(hint_);
            stack->setSpacing(16);
            stack->setContentsMargins(40, 0, 40, 0);
            stack->addWidget(new LockSymbolView(LockSymbol::lockFill, 48, white(0.5), hint_), 0,
                             Qt::AlignHCenter);
            QLabel* label = whiteLabel(QString::fromStdString(content_.customHintText), 14, 0.7, hint_);
            label->setAlignment(Qt::AlignHCenter);
            label->setWordWrap(true);
            stack->addWidget(label);
            // Its own opacity effect, so applyReveal can fade the hint against the unlock panel.
            hintFade_ = new QGraphicsOpacityEffect(hint_);
            hint_->setGraphicsEffect(hintFade_);
        }
    }

    revealAnimation_->setDuration(kAnimationMs);
    revealAnimation_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(revealAnimation_.get(), &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { applyReveal(value.toDouble()); });

    if (environment_.liveOpacity) {
        opacityObserver_ =
            environment_.liveOpacity->observe([this](const LiveOpacityManager::Change& change) {
                applyLiveOpacities(change.next.colorOpacity, change.next.videoOpacity);
            });
        // Applied once at build time, so the first paint has the current values and not only later
        // changes.
        applyLiveOpacities(environment_.liveOpacity->colorOpacity(),
                           environment_.liveOpacity->videoOpacity());
    }
    // Starts fully hidden and lays out every layer.
    applyReveal(0);
    trace("overlay view built");
}

LockOverlayView::~LockOverlayView() {
    // Removes the application filter and stops the idle checks, then stops live opacity callbacks
    // into the view.
    disappear();
    opacityObserver_.cancel();
}

bool LockOverlayView::isBlackBackground() const {
    return isBlack(content_);
}

QColor LockOverlayView::backgroundColorFor(const LockOverlayContent& content, double colorOpacity) {
    return isBlack(content) ? QColor(Qt::black) : colorOf(content.overlayColor, colorOpacity);
}

bool LockOverlayView::showsOnlyColour(const LockOverlayContent& content) {
    // Secondary screens without video show only the colour or black.
    return !content.placement.isPrimaryScreen && !playsVideo(content);
}

bool LockOverlayView::opacityPanelAllowed() const {
    // True exactly when at least one slider would be made.
    return content_.allowColorOpacityControl || (content_.allowVideoOpacityControl && content_.videoEnabled);
}

QColor LockOverlayView::backgroundColor() const {
    return colorLayer_->color();
}

bool LockOverlayView::isOpacityPanelShown() const {
    return opacityPanel_ && !opacityPanel_->isHidden() && reveal_ > 0;
}

bool LockOverlayView::isHintShown() const {
    // The hint counts as shown unless an unlock panel is fully revealed.
    return hint_ && !hint_->isHidden() && (!unlockPanel_ || reveal_ < 1);
}

void LockOverlayView::applyLiveOpacities(double color, double video) {
    // A black screen stays black whatever the colour opacity; the video opacity is clamped to
    // 0..1.
    colorLayer_->setColor(backgroundColorFor(content_, color));
    if (videoLayer_) {
        videoLayer_->setOpacity(std::clamp(video, 0.0, 1.0));
    }
    // The sliders read the live values; show them unless a drag runs.
    if (colorSlider_) {
        colorSlider_->update();
    }
    if (videoSlider_) {
        videoSlider_->update();
    }
}

void LockOverlayView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // appeared_ survives a spontaneous hide, which does not call disappear, so showing again after
    // one does not start a second idle chain.
    if (!appeared_) {
        appear();
    }
}

void LockOverlayView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) {
        disappear();
    }
}

void LockOverlayView::appear() {
    appeared_ = true;
    if (environment_.syncLiveOpacities && environment_.liveOpacity) {
        // Only when the environment asks does the view push its initial opacities into the live
        // manager.
        environment_.liveOpacity->syncOpacities(content_.initialOverlayOpacity, content_.initialVideoOpacity);
    }
    ensureUnlockStore();
    if (qApp) {
        qApp->installEventFilter(this);
        monitorInstalled_ = true;
    }
    idleTimerStart_ = environment_.clock->now();
    idleTicks_ = 0;
    // A new flag expires the one held by checks scheduled before, so only this chain keeps
    // ticking.
    idleTimer_ = std::make_shared<bool>(true);
    scheduleIdleCheck();
}

void LockOverlayView::disappear() {
    if (monitorInstalled_ && qApp) {
        qApp->removeEventFilter(this);
    }
    monitorInstalled_ = false;
    // Dropping the flag ends the idle chain at its next tick.
    idleTimer_.reset();
    appeared_ = false;
}

void LockOverlayView::ensureUnlockStore() {
    // The store is made once, and never without an executor; it keeps its state across unlock
    // panels.
    if (unlockStore_ || !environment_.executor) {
        return;
    }
    unlockStore_ = std::make_unique<Store<UnlockFeature>>(
        UnlockFeature::make(content_.unlockMethod, content_.cachedPINLength, content_.cachedPINHash,
                            content_.cachedPasswordHash, content_.isTouchIDEnabled, content_.attemptLimiter),
        UnlockFeature{}, environment_.executor,
        environment_.dependencies ? environment_.dependencies : DependencyValues::currentShared());
}

void LockOverlayView::scheduleIdleCheck() {
    // A repeating one-second timer: the ticks keep their phase even when one runs late.
    const Instant next = *idleTimerStart_ + std::chrono::seconds(++idleTicks_);
    environment_.clock->scheduleAt(next, [this, timer = std::weak_ptr<bool>(idleTimer_)] {
        // The view is captured raw; the expired flag stops the chain once the view has disappeared
        // or been destroyed.
        if (timer.expired()) {
            return;
        }
        checkIdleTimeout();
        scheduleIdleCheck();
    });
}

void LockOverlayView::checkIdleTimeout() {
    // On the idle moment the unlock UI fades out; nothing happens on other ticks.
    if (activity_.tick(environment_.clock->now())) {
        // Before the panel goes: one whose fade had not begun goes at once.
        if (unlockPanel_) {
            abandonOverlayUnlockEntry(unlockPanel_);
        }
        setShowUnlockUI(false);
    }
}

void LockOverlayView::recordUserActivity() {
    const bool appears = activity_.record(environment_.clock->now());
    // Every activity re-activates the application when it is not active. Under a fingerprint
    // prompt focus is left alone, as the host does.
    const bool active = environment_.isApplicationActive ? environment_.isApplicationActive() : true;
    if (!active && !(environment_.host && environment_.host->isBiometricAuthInFlight())) {
        fileLog("App not active while locked - re-activating for keyboard input", FileLogLevel::warning);
        if (environment_.activateApplication) {
            environment_.activateApplication();
        }
        if (environment_.host) {
            environment_.host->restoreFocus();
        }
    }
    // The unlock UI is only asked to show when record reports it appearing.
    if (!appears) {
        return;
    }
    setShowUnlockUI(true);
    ensureUnlockStore();
}

void LockOverlayView::setShowUnlockUI(bool shown) {
    // An unlock panel is made only on the primary screen, only once a store exists, and only when
    // none is kept; the factory may return none.
    if (shown && !unlockPanel_ && unlockStore_ && content_.placement.isPrimaryScreen) {
        const LocalizationManager& texts =
            environment_.localization ? *environment_.localization : LocalizationManager::shared();
        unlockPanel_ = makeOverlayUnlockPanel(
            *unlockStore_, content_, [this] { recordUserActivity(); }, texts, this);
        if (unlockPanel_) {
            // The effect's parent is the panel, so deleting the panel removes it too; applyReveal
            // only forgets the pointer.
            unlockPanelFade_ = new QGraphicsOpacityEffect(unlockPanel_);
            unlockPanel_->setGraphicsEffect(unlockPanelFade_);
            unlockPanel_->show();
            layoutLayers();
        }
    }
    revealAnimation_->stop();
    const double target = shown ? 1.0 : 0.0;
    // Example: a hide asked while reveal_ is still 0 applies 0 at once, which deletes a panel that
    // never faded in.
    if (reveal_ == target) {
        // Nothing to fade (the last fade had not begun): settle at once what its end would settle.
        applyReveal(target);
        return;
    }
    {
        // A stopped animation reports its value at its last time for the new range, which is the new end:
        // unheard, or the panels would jump to it before the fade.
        const QSignalBlocker quiet(revealAnimation_.get());
        revealAnimation_->setStartValue(reveal_);
        revealAnimation_->setEndValue(target);
    }
    // Each fade starts from the current reveal_ and lasts the full kAnimationMs, even when it
    // reverses one halfway through.
    revealAnimation_->start();
}

void LockOverlayView::applyReveal(double reveal) {
    reveal_ = reveal;
    if (opacityPanel_) {
        // Slides in from the leading edge as it fades in.
        opacityPanel_->setVisible(reveal > 0);
        // The slide comes from layoutLayers, which places the panel from reveal_.
        opacityPanel_->setFade(reveal);
    }
    // Deleted only when fully hidden and the tracker no longer wants the UI, so a panel about to
    // fade in from 0 is kept.
    if (unlockPanel_ && reveal <= 0 && !activity_.showUnlockUI()) {
        // Gone: the next activity makes the panel anew (an empty password field, a new fingerprint
        // request); the store keeps the failed attempts and a cooldown.
        delete unlockPanel_;
        unlockPanel_ = nullptr;
        unlockPanelFade_ = nullptr;
    }
    if (unlockPanel_) {
        unlockPanel_->setVisible(reveal > 0);
        unlockPanelFade_->setOpacity(reveal);
    }
    if (hintFade_) {
        // The hint gives way only to an unlock panel.
        hintFade_->setOpacity(unlockPanel_ ? 1 - reveal : 1.0);
        hint_->setVisible(!unlockPanel_ || reveal < 1);
    }
    layoutLayers();
}

bool LockOverlayView::event(QEvent* event) {
    // The unlock panel grew or shrank (a message came or went): centre it again.
    if (event->type() == QEvent::LayoutRequest) {
        layoutLayers();
    }
    return QWidget::event(event);
}

void LockOverlayView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutLayers();
}

// Layers are raised in order, so the unlock panel ends on top, above the hint, the opacity panel
// and the indicator.
void LockOverlayView::layoutLayers() {
    const QRect all = rect();
    if (videoLayer_) {
        videoLayer_->setGeometry(all);
    }
    colorLayer_->setGeometry(all);
    if (indicator_) {
        const QSize size = indicator_->sizeHint();
        // rect().right() is width − 1, hence the +1: the indicator's right edge sits kEdgePadding
        // from the view's right edge.
        indicator_->setGeometry(all.right() + 1 - kEdgePadding - size.width(), kEdgePadding, size.width(),
                                size.height());
        indicator_->raise();
    }
    if (opacityPanel_) {
        const int room = OpacityPanel::kShadowRoom;
        // At reveal 0, x is −kPanelWidth, just off the left edge; at reveal 1 it is kEdgePadding.
        const int x = kEdgePadding - qRound((1 - reveal_) * (kPanelWidth + kEdgePadding));
        // The frame is offset by the shadow room so the card itself lands at x and kEdgePadding.
        opacityPanel_->setGeometry(x - room, kEdgePadding - room, kPanelWidth + 2 * room,
                                   opacityPanel_->sizeHint().height());
        opacityPanel_->raise();
    }
    if (hint_) {
        const int width = all.width();
        // The wrapped label makes the hint's height depend on its width; the size hint is the
        // fallback.
        const int height =
            hint_->heightForWidth(width) > 0 ? hint_->heightForWidth(width) : hint_->sizeHint().height();
        hint_->setGeometry(0, (all.height() - height) / 2, width, height);
        hint_->raise();
    }
    if (unlockPanel_) {
        unlockPanel_->setGeometry(unlockPanelFrame(all.size(), unlockPanel_->sizeHint()));
        unlockPanel_->raise();
    }
}

QRect LockOverlayView::unlockPanelFrame(QSize viewSize, QSize panelSize) {
    // Example: view 1920x1080 and panel 400x300 give (760,390,400,300); a panel 2000 wide is cut
    // to 1920 at x 0.
    const QSize size = panelSize.boundedTo(viewSize);
    return QRect(QPoint((viewSize.width() - size.width()) / 2, (viewSize.height() - size.height()) / 2),
                 size);
}

bool LockOverlayView::eventFilter(QObject* watched, QEvent* event) {
    if (isMonitoredActivity(event->type())) {
        // One input event reaches the filter once per receiver it is offered to; count it once.
        const auto* input = dynamic_cast<const QInputEvent*>(event);
        // Events are keyed by type and timestamp, so two distinct events with the same type and
        // time also count once. Events that are not input events always count.
        const std::pair<int, unsigned long> key{event->type(), input ? input->timestamp() : 0};
        if (!input || key != lastMonitoredEvent_) {
            lastMonitoredEvent_ = key;
            // The panel that was already shown before this event; a key that makes a new panel is
            // handed on to it.
            const QWidget* cardBefore = activity_.showUnlockUI() ? unlockPanel_ : nullptr;
            recordUserActivity();
            if (event->type() == QEvent::KeyPress && unlockPanel_ && unlockPanel_ != cardBefore &&
                passToCard(watched, static_cast<const QKeyEvent&>(*event))) {
                return true;
            }
        }
    }
    // Every event but one handed to the card goes on as usual; the filter only watches.
    return QWidget::eventFilter(watched, event);
}

bool LockOverlayView::passToCard(QObject* receiver, const QKeyEvent& key) {
    // The key that brings the card up is the first of its entry, which has just taken the focus: it would
    // otherwise go on to what had the focus before, on this window.
    QWidget* entry = window()->focusWidget();
    // The key is passed on only when it targets a widget of this window other than the focus, and
    // the focus is inside the unlock panel. A copy goes to the entry, and the original is stopped
    // by the caller.
    if (!receiver->isWidgetType() || static_cast<QWidget*>(receiver)->window() != window() || !entry ||
        entry == receiver || !unlockPanel_->isAncestorOf(entry)) {
        return false;
    }
    std::unique_ptr<QKeyEvent> copy(key.clone());
    QCoreApplication::sendEvent(entry, copy.get());
    return true;
}

}  // namespace lumenvale
