/*
 * Builds, on one manual executor and test clock, everything a LockOverlayView needs in a test.
 * RecordingHost stands in for the overlay's host: it answers the fingerprint-prompt question from
 * a field the test sets and counts focus restores. OverlayViewWorld owns the live opacities, the
 * English localization, the fakes behind the unlock store and the application's activity flags.
 * environment() hands a view raw pointers to these members and lambdas that capture this, so the
 * world must outlive every view built from it. content() gives one fixed content, placed as the
 * primary or a secondary screen.
 */
#pragma once

#include <chrono>
#include <memory>

#include "Clients/Fakes/FakeKeychain.h"
#include "Clients/Fakes/FakeLocalAuth.h"
#include "Clients/Fakes/FakeOverlayFocus.h"
#include "Features/Lock/LockOverlayContent.h"
#include "Features/Lock/LockOverlayView.h"
#include "Features/Lock/OverlayPlatform.h"
#include "Runtime/DependencyValues.h"
#include "Runtime/ManualExecutor.h"
#include "Runtime/RuntimeDependencies.h"
#include "Runtime/TestClock.h"
#include "Services/InMemoryUserDefaults.h"
#include "Services/LiveOpacityManager.h"
#include "Services/LocalizationManager.h"

namespace lumenvale::testing {

// A host that records what an overlay view asks of its manager.
struct RecordingHost final : OverlayHost {
    // Returned by isBiometricAuthInFlight; tests set it to true to stand for a prompt that is up.
    bool inFlight = false;
    // Counts restoreFocus calls, so a test can check how many times the view asked for the focus
    // back.
    int restores = 0;
    bool isBiometricAuthInFlight() const override { return inFlight; }
    void restoreFocus() override { ++restores; }
};

// What overlay views need around them, on virtual time: the live opacities, English texts, a wall clock
// the test moves with the monotonic one, and the application's activity.
struct OverlayViewWorld {
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    // Built on the executor, so work the view schedules on that executor runs when this clock is
    // advanced.
    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>(executor);
    LiveOpacityManager liveOpacity;
    LocalizationManager localization{std::make_shared<InMemoryUserDefaults>(), "en_US.UTF-8"};
    // Fixed wall-clock origin; wallNow adds to it the time the test clock has moved.
    std::chrono::system_clock::time_point wallStart =
        std::chrono::sys_days{std::chrono::year{2025} / 3 / 14} + std::chrono::hours{9};
    RecordingHost host;
    // Read through isApplicationActive; activateApplication only counts its calls in activations
    // and leaves this flag alone.
    bool applicationActive = true;
    int activations = 0;
    // The unlock stores' clients.
    std::shared_ptr<FakeKeychain> keychain = FakeKeychain::make();
    std::shared_ptr<FakeLocalAuth> localAuth = FakeLocalAuth::make();
    std::shared_ptr<FakeOverlayFocus> focus = FakeOverlayFocus::make();
    std::shared_ptr<NotificationCenter> notifications = NotificationCenter::make();

    // Makes a fresh test-context set on each call, overriding the clock, the notification centre
    // and the three fake clients, so an unlock store the view makes talks to the fakes held here.
    std::shared_ptr<const DependencyValues> dependencies() const {
        return withDependencies(DependencyValues(DependencyContext::test), [this](DependencyValues& d) {
            d.set<ContinuousClockKey>(clock);
            d.set<NotificationCenterKey>(notifications);
            d.set<KeychainClientKey>(keychain->client());
            d.set<LocalAuthClientKey>(localAuth->client());
            d.set<OverlayFocusClientKey>(focus->client());
        });
    }

    // Wall time is wallStart plus the test clock's time since Instant{}: after advance(6s) it
    // reads wallStart + 6 s, and it stands still between advances.
    std::chrono::system_clock::time_point wallNow() const {
        return wallStart +
               std::chrono::duration_cast<std::chrono::system_clock::duration>(clock->now() - Instant{});
    }
    // Moves both clocks, running what falls due.
    void advance(Duration by) { clock->advance(by); }

    // firstOfLock becomes syncLiveOpacities: true lets the view write the content's initial
    // opacities into liveOpacity, false keeps what is already there.
    LockOverlayView::Environment environment(bool firstOfLock = true) {
        LockOverlayView::Environment e;
        e.liveOpacity = &liveOpacity;
        e.localization = &localization;
        e.clock = clock;
        e.date = [this] {
            return wallNow();
        };
        e.executor = executor;
        e.dependencies = dependencies();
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

    // The same colour, opacities and hint for both kinds of screen; only the placement follows
    // primary. The opacities 0.8 and 0.6 are what the opacity tests expect after a first showing.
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
