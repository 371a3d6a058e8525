#pragma once

// A TestStore over the root feature with a fake behind every client. State::initial() runs under the same
// fakes, so stored settings and the input-capture answer can be set up first:
//   auto app = testing::makeAppTestStore({
//       .fakes = [](testing::AppFeatureFakes& f) { f.keychain->items["pin"] = "1234"; },
//       .state = [](AppFeature::State& s) { s.hasConfiguredUnlockMethod = true; },
//   });
//   app->send(AppFeature::lockRequested{}, [](AppFeature::State& s) { ... });
//   EXPECT_EQ(app.fakes.eventTap->startBlockingCalls, 1);
// The State and the actions that carry secrets print through the PrintTo overloads of App/AppFeature.h.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "App/AppFeature.h"
#include "Clients/EventTapClient.h"
#include "Clients/Fakes/FakeEventTap.h"
#include "Clients/Fakes/FakeHotkey.h"
#include "Clients/Fakes/FakeInputCapture.h"
#include "Clients/Fakes/FakeKeychain.h"
#include "Clients/Fakes/FakeLaunchAtLogin.h"
#include "Clients/Fakes/FakeLocalAuth.h"
#include "Clients/Fakes/FakeLogFile.h"
#include "Clients/Fakes/FakeScreen.h"
#include "Clients/Fakes/FakeSystemSettings.h"
#include "Clients/HotkeyClient.h"
#include "Clients/InputCaptureClient.h"
#include "Clients/KeychainClient.h"
#include "Clients/LaunchAtLoginClient.h"
#include "Clients/LocalAuthClient.h"
#include "Clients/LogFileClient.h"
#include "Clients/ScreenClient.h"
#include "Clients/SystemSettingsClient.h"
#include "Runtime/DependencyValues.h"
#include "Runtime/NotificationCenter.h"
#include "Runtime/ObserverToken.h"
#include "Runtime/RuntimeDependencies.h"
#include "Services/Digest.h"
#include "Services/InMemoryUserDefaults.h"
#include "Services/LocalizationManager.h"
#include "Services/UserDefaults.h"
#include "support/TestStore.h"

namespace lumenvale::testing {

// One fake per client the root feature reads, plus the user defaults and the wall clock.
struct AppFeatureFakes {
    std::shared_ptr<FakeEventTap> eventTap = FakeEventTap::make();
    std::shared_ptr<FakeScreen> screen = FakeScreen::make();
    std::shared_ptr<FakeKeychain> keychain = FakeKeychain::make();
    std::shared_ptr<FakeLocalAuth> localAuth = FakeLocalAuth::make();
    std::shared_ptr<FakeLaunchAtLogin> launchAtLogin = FakeLaunchAtLogin::make();
    std::shared_ptr<FakeHotkey> hotkey = FakeHotkey::make();
    std::shared_ptr<FakeLogFile> logFile = FakeLogFile::make();
    std::shared_ptr<FakeInputCapture> inputCapture = FakeInputCapture::make(true);
    std::shared_ptr<FakeSystemSettings> systemSettings = FakeSystemSettings::make();
    std::shared_ptr<InMemoryUserDefaults> defaults = std::make_shared<InMemoryUserDefaults>();
    // What DateKey answers; tests may move it.
    std::shared_ptr<std::chrono::system_clock::time_point> now =
        std::make_shared<std::chrono::system_clock::time_point>(
            std::chrono::sys_days{std::chrono::year{2025} / 3 / 14} + std::chrono::hours{9});

    void install(DependencyValues& d) const {
        d.set<EventTapClientKey>(eventTap->client());
        d.set<ScreenClientKey>(screen->client());
        d.set<KeychainClientKey>(keychain->client());
        d.set<LocalAuthClientKey>(localAuth->client());
        d.set<LaunchAtLoginClientKey>(launchAtLogin->client());
        d.set<HotkeyClientKey>(hotkey->client());
        d.set<LogFileClientKey>(logFile->client());
        d.set<InputCaptureClientKey>(inputCapture->client());
        d.set<SystemSettingsClientKey>(systemSettings->client());
        d.set<UserDefaultsKey>(defaults);
        d.set<DateKey>([now = now] { return *now; });
    }
};

struct AppTestStoreOptions {
    // Runs before the state is made: stored settings, keyring items, fake answers.
    std::function<void(AppFeatureFakes&)> fakes;
    // Adjusts the state made by State::initial() before the store takes it.
    std::function<void(AppFeature::State&)> state;
    // Further dependencies (clients the fixture does not know), applied after the fakes.
    std::function<void(DependencyValues&)> dependencies;
};

struct AppTestStore {
    AppFeatureFakes fakes;
    std::unique_ptr<TestStore<AppFeature>> store;

    TestStore<AppFeature>* operator->() const { return store.get(); }
};

// A store whose initial state comes from State::initial() under the same fakes the store then uses.
inline AppTestStore makeAppTestStore(AppTestStoreOptions options = {},
                                     SourceLocation where = SourceLocation::current()) {
    AppTestStore made;
    if (options.fakes) {
        options.fakes(made.fakes);
    }
    auto prepare = [fakes = made.fakes, extra = options.dependencies](DependencyValues& d) {
        fakes.install(d);
        if (extra) {
            extra(d);
        }
    };
    AppFeature::State initial;
    {
        DependencyScope scope(withDependencies(DependencyValues(DependencyContext::test), prepare));
        initial = AppFeature::State::initial();
    }
    if (options.state) {
        options.state(initial);
    }
    made.store = std::make_unique<TestStore<AppFeature>>(std::move(initial), AppFeature{}, prepare, where);
    return made;
}

// Records, in order, the posts of the named notifications while it lives.
class PostedNotifications {
public:
    PostedNotifications(NotificationCenter& center, const std::vector<std::string>& names) {
        for (const auto& name : names) {
            tokens_.push_back(center.addObserver(name, [this, name] { posted.push_back(name); }));
        }
    }
    PostedNotifications(const PostedNotifications&) = delete;
    PostedNotifications& operator=(const PostedNotifications&) = delete;

    std::vector<std::string> posted;

private:
    std::vector<ObserverToken> tokens_;
};

// A machine where a lock may start: input capture granted and a method configured.
inline void readyToLock(AppFeature::State& s) {
    s.hasAccessibilityPermission = true;
    s.hasConfiguredUnlockMethod = true;
    s.isCheckingUnlockMethods = false;
}

// A screen locked by lock 1 with a PIN: what a completed lock leaves, for tests that start there.
inline void setLocked(AppFeature::State& s, std::chrono::system_clock::time_point start) {
    s.hasAccessibilityPermission = true;
    s.hasConfiguredUnlockMethod = true;
    s.isCheckingUnlockMethods = false;
    s.isLocked = true;
    s.lockID = 1;
    s.lockStartTime = start;
    s.cachedPINHash = std::string(64, 'a');
    s.cachedPINLength = 4;
    s.attemptLimiter = std::make_shared<UnlockAttemptLimiter>();
}

// What caching a lock's digests leaves besides them: a new attempt limiter for that lock. It is made in
// the reduction, so the expectation takes the one the store holds; tests of its identity check it apart.
inline std::function<void(AppFeature::State&)> cachedDigests(
    const AppTestStore& app, std::function<void(AppFeature::State&)> digests) {
    return [&app, digests = std::move(digests)](AppFeature::State& s) {
        digests(s);
        s.attemptLimiter = app->state().attemptLimiter;
    };
}

// The rest of a lock by the PIN "1234" that goes through, once requested as lock 1 with no lock duration:
// its digest cached, the overlay and the blocking on time, the lock recorded.
inline void expectPINLockCompletes(AppTestStore& app) {
    using namespace std::chrono_literals;
    app->receive<AppFeature::credentialsCached>(
        cachedDigests(app, [](AppFeature::State& s) { s.cachedPINHash = sha256Hex("1234"); }));
    app->advance(150ms);
    app->receive(AppFeature::_lockCompleted{{}, 1}, [&](AppFeature::State& s) {
        s.isLocking = false;
        s.isLocked = true;
        s.lockStartTime = *app.fakes.now;
    });
}

// What the services look like while that lock holds: input blocked, sleep prevented.
// What any end of a lock leaves of it: nothing, and nothing of its digests or its dimming.
inline void lockEnded(AppFeature::State& s) {
    s.unlock = std::nullopt;
    s.isLocked = false;
    s.lockStartTime = std::nullopt;
    s.remainingTime = std::nullopt;
    s.idleSeconds = 0;
    s.isScreenDimmed = false;
    s.originalBrightness = std::nullopt;
    s.fadeStartBrightness = std::nullopt;
    s.cachedPINHash = std::nullopt;
    s.cachedPasswordHash = std::nullopt;
    s.cachedPINLength = 4;
    s.attemptLimiter = nullptr;
}

inline void setBlocking(AppFeatureFakes& fakes) {
    fakes.eventTap->blocking = true;
    fakes.eventTap->tapEnabled = true;
    fakes.screen->sleepPreventionActive = true;
}

// What the root posts to put the lock screen up and take it down.
inline constexpr const char* kShow = "com.lumenvale.showLockOverlay";
inline constexpr const char* kHide = "com.lumenvale.hideLockOverlay";
// When the tests' locks start, on the fake wall clock.
inline const auto kLockStart = std::chrono::system_clock::time_point{} + std::chrono::seconds{1000};

// The lock sequence's steps after its digests are cached: the overlay is asked for 50 ms later, input
// blocking 100 ms after that. Ends at the moment blocking starts.
inline void expectOverlayThenBlockingOnTime(AppTestStore& app, const PostedNotifications& notifications) {
    using namespace std::chrono_literals;
    EXPECT_TRUE(app.fakes.eventTap->holding) << "the input is held before anything of the lock shows";
    app->advance(49ms);
    EXPECT_TRUE(notifications.posted.empty());
    app->advance(1ms);
    EXPECT_EQ(notifications.posted, std::vector<std::string>{kShow});
    app->advance(99ms);
    EXPECT_EQ(app.fakes.eventTap->startBlockingCalls, 0);
    app->advance(1ms);
}

// The alert of a lock that failed with `message`. The way to the session help is offered only where the
// session allows no input capture.
inline AlertState<AppFeature::AlertAction> lockFailedAlert(const std::string& message,
                                                           bool offersSessionHelp = false) {
    AlertState<AppFeature::AlertAction> alert{
        "lockFailed",
        localized("error.lock_failed"),
        {{localized("alert.quit_locked.ok"), ButtonRole::cancel, AppFeature::AlertAction::dismissError}},
        message};
    if (offersSessionHelp) {
        alert.buttons.push_back({localized("alert.open_settings"), ButtonRole::none,
                                 AppFeature::AlertAction::openSystemSettings});
    }
    return alert;
}

// The alert of a lock that ended because the input capture was lost: in a session that allows it, or, with
// the way to the session help, in one that no longer does.
inline AlertState<AppFeature::AlertAction> lockInterruptedAlert(bool permissionDenied = false) {
    if (!permissionDenied) {
        return {"lockInterrupted",
                "Lock Interrupted",
                {{"OK", ButtonRole::cancel, AppFeature::AlertAction::dismissError}},
                "Screen lock was interrupted because input capture was lost."};
    }
    return {
        "lockInterrupted",
        "Lock Interrupted",
        {{"OK", ButtonRole::cancel, AppFeature::AlertAction::dismissError},
         {localized("alert.open_settings"), ButtonRole::none, AppFeature::AlertAction::openSystemSettings}},
        "Screen lock was interrupted because input capture was lost. Please make sure you are running an X11 "
        "session."};
}

}  // namespace lumenvale::testing
