/*
 * Tests the gates the fakes share: hold() parks each call of an operation before it takes effect,
 * waitingCount() counts the parked callers, and release() lets them all go and leaves the gate
 * open. The fixture owns one ManualExecutor, so released waiters resume only when runUntilIdle is
 * called.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "Clients/Fakes/FakeEventTap.h"
#include "Clients/Fakes/FakeKeychain.h"
#include "Clients/Fakes/FakeScreen.h"
#include "RunTask.h"

namespace lumenvale {
namespace {

using testing::Running;

class FakeGateTest : public ::testing::Test {
protected:
    std::shared_ptr<ManualExecutor> executor_ = std::make_shared<ManualExecutor>();
};

TEST_F(FakeGateTest, AHeldOperationWaitsUntilReleasedAndSeesTheStateThen) {
    auto keychain = FakeKeychain::make({{"pin", "1234"}});
    // Held before the call starts, so the prefetch parks on its first run.
    keychain->prefetchGate.hold();
    Running<std::optional<std::string>> prefetch(executor_, keychain->client().prefetch("pin"));
    executor_->runUntilIdle();
    EXPECT_FALSE(prefetch.finished());
    EXPECT_EQ(keychain->prefetchGate.waitingCount(), 1u);
    EXPECT_EQ(keychain->calls.size(), 1u);  // the call was made; its answer waits

    // The item changes while the call waits, so the answer shows the read happens after release:
    // 9876, not 1234.
    keychain->items["pin"] = "9876";
    keychain->prefetchGate.release();
    EXPECT_FALSE(prefetch.finished());  // goes on at the executor's next turn, like any resumption
    executor_->runUntilIdle();
    ASSERT_TRUE(prefetch.finished());
    EXPECT_EQ(*prefetch.result(), std::optional<std::string>("9876"));
    EXPECT_EQ(keychain->prefetchGate.waitingCount(), 0u);
}

TEST_F(FakeGateTest, ReleaseLetsEveryWaiterGoAndOpensTheGate) {
    auto screen = FakeScreen::make();
    screen->sleepPreventionActive = true;
    auto client = screen->client();
    screen->allowSleepGate.hold();
    Running<Result<void, ScreenError>> first(executor_, client.allowSleep());
    Running<Result<void, ScreenError>> second(executor_, client.allowSleep());
    executor_->runUntilIdle();
    EXPECT_EQ(screen->allowSleepGate.waitingCount(), 2u);
    // Both calls are parked, so the state is still unchanged.
    EXPECT_TRUE(screen->sleepPreventionActive);

    screen->allowSleepGate.release();
    executor_->runUntilIdle();
    EXPECT_TRUE(first.finished());
    EXPECT_TRUE(second.finished());
    EXPECT_FALSE(screen->sleepPreventionActive);

    // After release the gate stays open, so a new call finishes without parking.
    Running<Result<void, ScreenError>> later(executor_, client.allowSleep());
    executor_->runUntilIdle();
    EXPECT_TRUE(later.finished());
}

TEST_F(FakeGateTest, ACancelledWaiterNeverFinishesAndNoLongerCounts) {
    auto tap = FakeEventTap::make();
    auto client = tap->client();
    tap->startBlockingGate.hold();
    Running<Result<void, EventTapError>> start(executor_, client.startBlocking());
    executor_->runUntilIdle();
    ASSERT_EQ(tap->startBlockingGate.waitingCount(), 1u);

    // Cancelling removes the waiter at once, so the later release wakes nobody and startBlocking
    // never takes effect.
    start.cancel();
    EXPECT_EQ(tap->startBlockingGate.waitingCount(), 0u);
    tap->startBlockingGate.release();
    executor_->runUntilIdle();
    EXPECT_FALSE(start.finished());
    EXPECT_FALSE(tap->blocking);  // cancelled before it took effect
}

}  // namespace
}  // namespace lumenvale
