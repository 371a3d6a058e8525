// The lock screen as a locked user sees it, in its own colours whatever the desktop's look, on the primary
// monitor: at rest, with the clock, the time left and the hint over the user's desktop, and once a key was
// pressed, with the PIN pad and two digits typed.

#include <QLinearGradient>
#include <QPainter>

#include <chrono>

#include "App/LockOverlayPresenter.h"
#include "Clients/Fakes/FakeOverlayFocus.h"
#include "Features/Lock/LockOverlayView.h"
#include "Features/Lock/OverlayPlatform.h"
#include "Runtime/RuntimeDependencies.h"
#include "Scenes.h"
#include "Services/LiveOpacityManager.h"
#include "Services/LocalizationManager.h"

namespace lumenvale::screenshots {
namespace {

using namespace std::chrono_literals;

constexpr QSize kScreen{1280, 800};

// The overlay is translucent: a stand-in for the desktop it covers makes that visible in the picture.
class Desktop : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QLinearGradient sky(0, 0, width(), height());
        sky.setColorAt(0, QColor(242, 153, 74));
        sky.setColorAt(0.55, QColor(180, 72, 110));
        sky.setColorAt(1, QColor(44, 36, 92));
        painter.fillRect(rect(), sky);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 200));
        painter.drawRoundedRect(QRectF(90, 110, 520, 340), 10, 10);
        painter.drawRoundedRect(QRectF(680, 260, 460, 400), 10, 10);
        painter.setBrush(QColor(20, 20, 24, 220));
        painter.drawRect(QRect(0, height() - 36, width(), 36));
    }
};

struct NoHost final : OverlayHost {
    bool isBiometricAuthInFlight() const override { return false; }
    void restoreFocus() override {}
};

// A desktop with the primary monitor's overlay of a 30-minute lock, 6 min 24 s in, over it.
struct LockScreen : Desktop {
    LockScreen(Stage& stage, bool typing) {
        stage.keychain->items["pin"] = "2580";
        AppFeature::State state;
        state.settings.lockDuration = LockDuration::minutes30;
        state.settings.overlayColor = CodableColor{0.11, 0.16, 0.32, 1.0};
        state.settings.overlayOpacity = 0.85;
        state.settings.showClock = true;
        state.settings.showTimer = true;
        state.lockStartTime = std::chrono::sys_days{std::chrono::year{2026} / 3 / 14} + 9h + 35min;
        stage.makeStore(state);
        resize(kScreen);

        // Built as the app builds the primary monitor's overlay, 6 min 24 s into the lock.
        const auto now = *state.lockStartTime + 6min + 24s;
        LockOverlayContent content =
            makeLockOverlayContent(LockOverlaySnapshot::take(state, *stage.defaults), state, now,
                                   ScreenPlacement{0, 1, true, std::nullopt});

        LockOverlayView::Environment environment;
        environment.liveOpacity = &liveOpacity;
        environment.localization = &LocalizationManager::shared();
        environment.clock = stage.dependencies->get<ContinuousClockKey>();
        environment.date = [now] {
            return now;
        };
        environment.executor = stage.executor;
        environment.dependencies = withDependencies(*stage.dependencies, [this](DependencyValues& d) {
            d.set<OverlayFocusClientKey>(focus->client());
        });
        environment.host = &host;
        environment.isApplicationActive = [] {
            return true;
        };
        environment.activateApplication = [] {
        };

        view = new LockOverlayView(std::move(content), std::move(environment), this);
        view->resize(kScreen);
        show();
        Stage::settle(300);
        if (typing) {
            view->recordUserActivity();
            Stage::settle(LockOverlayView::kAnimationMs + 200);
            for (const char* digit : {"2", "5"}) {
                view->unlockStore()->send(UnlockFeature::pinDigitEntered{digit});
            }
            Stage::settle(100);
        }
    }

    LiveOpacityManager liveOpacity;
    NoHost host;
    std::shared_ptr<FakeOverlayFocus> focus = FakeOverlayFocus::make();
    LockOverlayView* view = nullptr;
};

std::unique_ptr<QWidget> lockScreen(Stage& stage) {
    return std::make_unique<LockScreen>(stage, false);
}

std::unique_ptr<QWidget> lockScreenUnlocking(Stage& stage) {
    return std::make_unique<LockScreen>(stage, true);
}

}  // namespace

std::vector<Scene> lockScreenScenes() {
    return {
        {"lock-screen", lockScreen, false},
        {"lock-screen-unlocking", lockScreenUnlocking, false},
    };
}

}  // namespace lumenvale::screenshots
