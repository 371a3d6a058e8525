/*
 * Tests the event-tap fake: starting and stopping blocking, the error a start returns for each
 * permission state or a scripted failure, how emitted events reach listeners' streams, and keeping
 * the last emergency config. Start and stop are tasks run with runToEnd, while stream readers are
 * kept alive with Running on a shared ManualExecutor, so each runUntilIdle lets them take what was
 * emitted so far. The start failures are one parameterised test over a table of cases.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Clients/Fakes/FakeEventTap.h"
#include "RunTask.h"

namespace lumenvale {
namespace {

using testing::Running;
using testing::runToEnd;
using Done = Result<void, EventTapError>;
using Permission = EventTapClient::PermissionStatus;

TEST(FakeEventTap, StartsAndStopsBlockingLikeTheTap) {
    auto fake = FakeEventTap::make();
    auto client = fake->client();

    // Done() is the successful Result with no value; the repeated start is still counted in
    // startBlockingCalls.
    EXPECT_EQ(runToEnd(client.startBlocking()), Done());
    EXPECT_TRUE(client.isBlocking());
    EXPECT_TRUE(client.isTapEnabled());
    EXPECT_EQ(runToEnd(client.startBlocking()), Done());  // already blocking: nothing changes

    client.setOverlayVisible(true);
    // isTapEnabled follows this field while isBlocking stays true, so the two states are checked
    // apart.
    fake->tapEnabled = false;  // the tap was lost
    EXPECT_FALSE(client.isTapEnabled());
    EXPECT_TRUE(client.isBlocking());

    EXPECT_EQ(runToEnd(client.stopBlocking()), Done());
    EXPECT_FALSE(client.isBlocking());
    // Stopping also hides the overlay made visible above.
    EXPECT_FALSE(fake->overlayVisible);
    EXPECT_EQ(runToEnd(client.stopBlocking()), Done());  // harmless when not blocking
    EXPECT_EQ(fake->startBlockingCalls, 2);
    EXPECT_EQ(fake->stopBlockingCalls, 2);
}

// One row of the start-failure test: the permission the fake reports, an optional error scripted
// for the next start, and the error the start must return.
struct StartFailureCase {
    const char* name;
    Permission permission;
    std::optional<EventTapError> scripted;
    EventTapError expected;
};

// Gives gtest a readable name for a case in its messages.
void PrintTo(const StartFailureCase& c, std::ostream* out) {
    *out << c.name;
}

class FakeEventTapStartFailure : public ::testing::TestWithParam<StartFailureCase> {};

TEST_P(FakeEventTapStartFailure, LeavesBlockingOff) {
    auto fake = FakeEventTap::make();
    fake->permission = GetParam().permission;
    // Only the Scripted row sets an error; for denied and notDetermined the fake must return
    // permissionDenied on its own.
    if (GetParam().scripted) {
        fake->startBlockingFailure.once(*GetParam().scripted);
    }
    auto client = fake->client();
    auto result = runToEnd(client.startBlocking());
    // ASSERT ends the test if the task did not finish or succeeded, since error() below needs a
    // failed result.
    ASSERT_TRUE(result && !result->ok());
    EXPECT_EQ(result->error(), GetParam().expected);
    EXPECT_FALSE(client.isBlocking());
    EXPECT_FALSE(client.isTapEnabled());
}

// Each case's name becomes its test-name suffix, so the names must be distinct valid identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, FakeEventTapStartFailure,
    ::testing::Values(StartFailureCase{"NoPermission", Permission::denied, std::nullopt,
                                       EventTapError{EventTapError::Kind::permissionDenied}},
                      StartFailureCase{"PermissionNotDetermined", Permission::notDetermined, std::nullopt,
                                       EventTapError{EventTapError::Kind::permissionDenied}},
                      StartFailureCase{"Scripted", Permission::authorized,
                                       EventTapError{EventTapError::Kind::failedToCreate},
                                       EventTapError{EventTapError::Kind::failedToCreate}}),
    [](const ::testing::TestParamInfo<StartFailureCase>& info) { return std::string(info.param.name); });

// Counts what a listener receives until its stream ends.
Task<int> countUntilFinished(AsyncStream<Unit> stream) {
    int count = 0;
    // The loop counts each delivered event and ends only when the stream is closed, so the task
    // finishes only after its stream is ended or replaced.
    while (co_await stream.next()) {
        ++count;
    }
    co_return count;
}

TEST(FakeEventTap, EventsGoToTheNewestStreamOfTheirKind) {
    auto executor = std::make_shared<ManualExecutor>();
    auto fake = FakeEventTap::make();
    auto client = fake->client();

    fake->emitUnlockRequest();  // nobody asked for a stream yet: lost
    // This reader sees only events emitted after its stream exists; the earlier one is not
    // replayed, so its count ends at 1.
    Running<int> older(executor, countUntilFinished(client.unlockRequestStream()));
    fake->emitUnlockRequest();
    executor->runUntilIdle();

    // A second unlock stream ends the first one; the emergency stream is a separate kind and stays
    // open.
    Running<int> newer(executor, countUntilFinished(client.unlockRequestStream()));
    Running<int> emergency(executor, countUntilFinished(client.emergencyHotkeyStream()));
    fake->emitUnlockRequest();
    fake->emitUnlockRequest();
    fake->emitEmergencyHotkey();
    executor->runUntilIdle();

    ASSERT_TRUE(older.finished());  // a new stream of the kind ended it
    EXPECT_EQ(*older.result(), 1);
    EXPECT_TRUE(fake->isUnlockRequestStreamOpen());
    EXPECT_TRUE(fake->isEmergencyHotkeyStreamOpen());

    client.unlockRequestStream();  // ends `newer`; the stream returned here is dropped at once
    executor->runUntilIdle();
    ASSERT_TRUE(newer.finished());
    EXPECT_EQ(*newer.result(), 2);
    EXPECT_FALSE(fake->isUnlockRequestStreamOpen());

    // Cancelling the reader drops its stream, and the fake reports it closed without another
    // executor turn.
    emergency.cancel();
    EXPECT_FALSE(fake->isEmergencyHotkeyStreamOpen());
}

TEST(FakeEventTap, KeepsTheLastEmergencyConfig) {
    auto fake = FakeEventTap::make();
    auto client = fake->client();
    EmergencyHotkeyConfig first;
    // Differs from a default config, so the equality check shows the later call replaced the
    // earlier one.
    EmergencyHotkeyConfig second{false, 40, 0x40000, 5, 2.0};
    client.updateEmergencyConfig(first);
    client.updateEmergencyConfig(second);
    EXPECT_EQ(fake->emergencyConfig, second);
    EXPECT_EQ(fake->updateEmergencyConfigCalls, 2);
}

}  // namespace
}  // namespace lumenvale
