/*
 * Drives LockFeature through a TestStore with a fake event tap and a fixed date, checking each
 * state change an action makes and each follow-up action it emits. Locking sets isLocked and the
 * start time and then yields lockCompleted. Unlocking clears them and yields unlockCompleted, then
 * hideOverlay. When the tap's start or stop fails, exactly one error line must be logged. A failed
 * start also undoes the lock state through lockCompleted.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "Clients/Fakes/FakeEventTap.h"
#include "Features/Lock/LockFeature.h"
#include "Runtime/RuntimeDependencies.h"
#include "support/LogCapture.h"
#include "support/TestStore.h"

namespace lumenvale {
namespace {

using ::testing::ElementsAre;
using testing::LogCapture;
using Line = LogCapture::Line;
using State = LockFeature::State;

// The fixed instant the injected date returns, so lockStartTime can be compared exactly.
const auto kNow = std::chrono::sys_days{std::chrono::year{2025} / 6 / 1} + std::chrono::hours{8};

// Each test gets a fresh tap and store. The store's dependency overrides send the event tap client
// to the fake and make the date return kNow.
struct Fixture {
    std::shared_ptr<FakeEventTap> tap = FakeEventTap::make();
    testing::TestStore<LockFeature> store{
        State{}, LockFeature{}, [this](DependencyValues& d) {
            d.set<EventTapClientKey>(tap->client());
            d.set<DateKey>([] { return std::chrono::system_clock::time_point(kNow); });
        }};
};

TEST(LockFeature, LocksOnceAndUnlocksBackToTheStartWithAHideOverlay) {
    Fixture f;
    // The closure describes how the state is expected to change after this action.
    f.store.send(LockFeature::lockRequested{}, [](State& s) {
        s.isLocked = true;
        s.lockStartTime = kNow;
    });
    // lockCompleted arrives from the effect after the tap has started blocking.
    f.store.receive<LockFeature::lockCompleted>();
    EXPECT_TRUE(f.tap->blocking);

    // Sent while already locked: no state change is expected and the tap's start count stays at
    // one.
    f.store.send(LockFeature::lockRequested{});
    EXPECT_EQ(f.tap->startBlockingCalls, 1) << "a second lock request starts nothing";

    f.store.send(LockFeature::unlockRequested{}, [](State& s) {
        s.isLocked = false;
        s.lockStartTime.reset();
    });
    f.store.receive<LockFeature::unlockCompleted>();
    // After a successful unlock, a hideOverlay follows the completion.
    f.store.receive<LockFeature::hideOverlay>();
    EXPECT_FALSE(f.tap->blocking);

    f.store.send(LockFeature::unlockRequested{});
    EXPECT_EQ(f.tap->stopBlockingCalls, 1) << "an unlock while unlocked does nothing";
}

TEST(LockFeature, AFailedStartEndsUnlockedWithOneErrorLine) {
    LogCapture logs;
    Fixture f;
    // Only the next start fails, with permissionDenied.
    f.tap->startBlockingFailure.once(EventTapError{EventTapError::Kind::permissionDenied});
    f.store.send(LockFeature::lockRequested{}, [](State& s) {
        s.isLocked = true;
        s.lockStartTime = kNow;
    });
    // The failure comes back through lockCompleted, which clears the lock state set a moment
    // before.
    f.store.receive<LockFeature::lockCompleted>([](State& s) {
        s.isLocked = false;
        s.lockStartTime.reset();
    });
    EXPECT_THAT(logs.lines(),
                ElementsAre(Line{
                    FileLogLevel::error,
                    "Lock failed: " + EventTapError{EventTapError::Kind::permissionDenied}.description()}));
}

TEST(LockFeature, AFailedStopIsLoggedAndTheStateStaysUnlockedWithoutHidingTheOverlay) {
    LogCapture logs;
    auto tap = FakeEventTap::make();
    EventTapClient client = tap->client();
    // Replaces the client's stop with a coroutine that always fails, on a store that starts out
    // locked.
    client.stopBlocking = []() -> Task<Result<void, EventTapError>> {
        co_return Result<void, EventTapError>::failure(EventTapError{EventTapError::Kind::failedToCreate});
    };
    State locked;
    locked.isLocked = true;
    locked.lockStartTime = kNow;
    testing::TestStore<LockFeature> store(locked, LockFeature{},
                                          [&](DependencyValues& d) { d.set<EventTapClientKey>(client); });
    store.send(LockFeature::unlockRequested{}, [](State& s) {
        s.isLocked = false;
        s.lockStartTime.reset();
    });
    // Only unlockCompleted follows, with no hideOverlay, yet the state set by the request stays
    // unlocked.
    store.receive<LockFeature::unlockCompleted>();
    EXPECT_THAT(logs.lines(),
                ElementsAre(Line{
                    FileLogLevel::error,
                    "Unlock failed: " + EventTapError{EventTapError::Kind::failedToCreate}.description()}));
}

// Neither overlay action expects any change of state.
TEST(LockFeature, TheOverlayActionsChangeNothing) {
    Fixture f;
    f.store.send(LockFeature::showOverlay{true, 0.5, false, true});
    f.store.send(LockFeature::hideOverlay{});
}

}  // namespace
}  // namespace lumenvale
