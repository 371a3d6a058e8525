#pragma once

#include <chrono>
#include <memory>

#include "Features/Lock/LockOverlayContent.h"
#include "Features/Lock/LockOverlayView.h"
#include "Features/Lock/OverlayPlatform.h"
#include "Runtime/ManualExecutor.h"
#include "Runtime/TestClock.h"
#include "Services/InMemoryUserDefaults.h"
#include "Services/LiveOpacityManager.h"
#include "Services/LocalizationManager.h"

namespace lumenvale::testing {

// A host that records what an overlay view asks of its manager.
struct RecordingHost final : OverlayHost {
    bool inFlight = false;
    int restores = 0;
    bool isBiometricAuthInFlight() const override { return inFlight; }
    void restoreFocus() override { ++restores; }
};

// What overlay views need around them, on virtual time: the live opacities, English texts, a wall clock
// the test moves with the monotonic one, and the application's activity.
struct OverlayViewWorld {
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>(executor);
    LiveOpacityManager liveOpacity;
    LocalizationManager localization{std::make_shared<InMemoryUserDefaults>(), "en_US.UTF-8"};
    std::chrono::system_clock::time_point wallStart =
        std::chrono::sys_days{std::chrono::year{2025} / 3 / 14} + std::chrono::hours{9};
    RecordingHost host;
    bool applicationActive = true;
    int activations = 0;

    std::chrono::system_clock::time_point wallNow() const {
        return wallStart +
               std::chrono::duration_cast<std::chrono::system_clock::duration>(clock->now() - Instant{});
    }
    // Moves both clocks, running what falls due.
    void advance(Duration by) { clock->advance(by); }

    LockOverlayView::Environment environment(bool firstOfLock = true) {
        LockOverlayView::Environment e;
        e.liveOpacity = &liveOpacity;
        e.localization = &localization;
        e.clock = clock;
        e.date = [this] {
            return wallNow();
        };
        e.executor = executor;
        e.host = &host;
        e.isApplicationActive = [this] {
            return applicationActive;
        };
        e.activateApplication = [this] {
            ++activations;
        };
        e.syncLiveOpacities = firstOfLock;
        return e;
    }

    static LockOverlayContent content(bool primary) {
        LockOverlayContent c;
        c.overlayColor = CodableColor{0.2, 0.4, 0.6, 1.0};
        c.initialOverlayOpacity = 0.8;
        c.initialVideoOpacity = 0.6;
        c.customHintText = "Locked. Press a key.";
        c.placement = ScreenPlacement{primary ? 0 : 1, 2, primary, std::nullopt};
        return c;
    }
};

}  // namespace lumenvale::testing
