#pragma once

#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "Features/Lock/LockOverlayContent.h"
#include "Features/Lock/OverlayActivity.h"
#include "Features/Unlock/UnlockFeature.h"
#include "Runtime/Clock.h"
#include "Runtime/DependencyValues.h"
#include "Runtime/MainExecutor.h"
#include "Runtime/ObserverToken.h"
#include "Runtime/Store.h"

class QGraphicsOpacityEffect;
class QKeyEvent;
class QLabel;
class QVariantAnimation;

namespace lumenvale {

class LiveOpacityManager;
class LocalizationManager;
class LockIndicator;
class OverlayHost;
class SteppedCircleSlider;
class VideoBackgroundView;

// What one overlay window shows: the colour at its live opacity over the optional video (or black on a
// secondary screen while the video plays on the primary only), and on the primary screen the lock
// indicator, the opacity panel and the unlock panel (shown on user activity, hidden after 5 s without),
// or the hint while the panel is hidden. Runs an unlock store of its own.
class LockOverlayView : public QWidget {
public:
    struct Environment {
        LiveOpacityManager* liveOpacity = nullptr;
        LocalizationManager* localization = nullptr;
        std::shared_ptr<Clock> clock;  // the idle check and the indicator's refreshes
        std::function<std::chrono::system_clock::time_point()> date;
        std::shared_ptr<MainExecutor> executor;  // runs the unlock store
        // The unlock store's clients; the current values when none are given.
        std::shared_ptr<const DependencyValues> dependencies;
        OverlayHost* host = nullptr;
        std::function<bool()> isApplicationActive;
        std::function<void()> activateApplication;
        // Only the windows of a lock's first showing set the live opacities from the content: windows made
        // again later keep what the user chose meanwhile.
        bool syncLiveOpacities = true;
    };

    static constexpr int kAnimationMs = 300;
    static constexpr int kPanelWidth = 250;
    static constexpr int kEdgePadding = 16;

    LockOverlayView(LockOverlayContent content, Environment environment, QWidget* parent = nullptr);
    ~LockOverlayView() override;

    // The one entry point of user activity.
    void recordUserActivity();

    const LockOverlayContent& content() const { return content_; }
    bool showUnlockUI() const { return activity_.showUnlockUI(); }
    bool isBlackBackground() const;
    bool hasVideoLayer() const { return videoLayer_ != nullptr; }
    VideoBackgroundView* videoLayer() const { return videoLayer_; }
    QColor backgroundColor() const;  // what the colour layer paints now
    // What the colour layer paints for `content` at a colour opacity.
    static QColor backgroundColorFor(const LockOverlayContent& content, double colorOpacity);
    // Whether the view of `content` would show nothing but its background colour: a screen other than the
    // primary, without a video of its own.
    static bool showsOnlyColour(const LockOverlayContent& content);
    bool isOpacityPanelShown() const;
    bool isHintShown() const;
    bool hasColorSlider() const { return colorSlider_ != nullptr; }
    bool hasVideoSlider() const { return videoSlider_ != nullptr; }
    SteppedCircleSlider* colorSlider() const { return colorSlider_; }
    SteppedCircleSlider* videoSlider() const { return videoSlider_; }
    LockIndicator* indicator() const { return indicator_; }
    Store<UnlockFeature>* unlockStore() const { return unlockStore_.get(); }
    // The unlock panel while it is shown (or fading); null otherwise.
    QWidget* unlockPanel() const { return unlockPanel_; }
    // Where a panel of `panelSize` sits in a view of `viewSize` once it has faded in: centred.
    static QRect unlockPanelFrame(QSize viewSize, QSize panelSize);
    // Whether the window has appeared (its appear steps ran) and not yet gone.
    bool hasAppeared() const { return appeared_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class ColorLayer;
    class OpacityPanel;

    void appear();
    void disappear();
    void ensureUnlockStore();
    void scheduleIdleCheck();
    void checkIdleTimeout();
    void setShowUnlockUI(bool shown);
    void applyReveal(double reveal);
    void layoutLayers();
    bool opacityPanelAllowed() const;
    void applyLiveOpacities(double color, double video);
    bool passToCard(QObject* receiver, const QKeyEvent& key);

    LockOverlayContent content_;
    Environment environment_;
    OverlayActivity activity_;

    VideoBackgroundView* videoLayer_ = nullptr;
    ColorLayer* colorLayer_ = nullptr;
    LockIndicator* indicator_ = nullptr;
    OpacityPanel* opacityPanel_ = nullptr;
    SteppedCircleSlider* colorSlider_ = nullptr;
    SteppedCircleSlider* videoSlider_ = nullptr;
    QWidget* hint_ = nullptr;
    QGraphicsOpacityEffect* hintFade_ = nullptr;
    QWidget* unlockPanel_ = nullptr;
    QGraphicsOpacityEffect* unlockPanelFade_ = nullptr;
    std::unique_ptr<QVariantAnimation> revealAnimation_;
    double reveal_ = 0;

    std::unique_ptr<Store<UnlockFeature>> unlockStore_;
    ObserverToken opacityObserver_;
    bool appeared_ = false;
    bool monitorInstalled_ = false;
    std::optional<Instant> idleTimerStart_;
    std::int64_t idleTicks_ = 0;
    std::shared_ptr<bool> idleTimer_;  // dropping it stops the timer
    std::pair<int, unsigned long> lastMonitoredEvent_{0, 0};
};

}  // namespace lumenvale
