/*
 * Tests the screen fake, which holds sleep-prevention and brightness state, records each call with
 * its argument in calls, and has a failure switch per operation. Switches use once() and always()
 * like the other fakes; a failed operation returns its own ScreenError kind and leaves the state
 * as it was.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Clients/Fakes/FakeScreen.h"
#include "RunTask.h"

namespace lumenvale {
namespace {

using testing::runToEnd;
using Op = FakeScreen::Operation;
using Call = FakeScreen::Call;
using Done = Result<void, ScreenError>;

TEST(FakeScreen, RecordsEveryCallWithItsArgumentInOrder) {
    auto fake = FakeScreen::make();
    fake->brightness = 0.8f;
    auto client = fake->client();

    // The plain preventSleep at the end clears the duration set here, so preventionDuration ends
    // as nullopt.
    EXPECT_EQ(runToEnd(client.preventSleepWithDuration(SleepPreventionDuration::minutes15)), Done());
    EXPECT_TRUE(client.isSleepPreventionActive());
    EXPECT_TRUE(client.isBrightnessControlAvailable());
    auto brightness = runToEnd(client.getBrightness());
    ASSERT_TRUE(brightness && brightness->ok());
    EXPECT_EQ(brightness->value(), 0.8f);
    for (float step : {0.7f, 0.6f}) {
        EXPECT_EQ(runToEnd(client.setBrightness(step)), Done());
    }
    EXPECT_EQ(runToEnd(client.allowSleep()), Done());
    EXPECT_EQ(runToEnd(client.preventSleep()), Done());

    // A Call holds the operation, an optional duration and an optional brightness; getters are
    // recorded too, with neither.
    EXPECT_EQ(fake->calls,
              (std::vector<Call>{{Op::preventSleepWithDuration, SleepPreventionDuration::minutes15},
                                 {Op::isSleepPreventionActive},
                                 {Op::isBrightnessControlAvailable},
                                 {Op::getBrightness},
                                 {Op::setBrightness, std::nullopt, 0.7f},
                                 {Op::setBrightness, std::nullopt, 0.6f},
                                 {Op::allowSleep},
                                 {Op::preventSleep}}));
    // brightnessWrites picks the setBrightness arguments out of calls, in order.
    EXPECT_EQ(fake->brightnessWrites(), (std::vector<float>{0.7f, 0.6f}));
    EXPECT_EQ(fake->brightness, 0.6f);
    EXPECT_TRUE(fake->sleepPreventionActive);
    EXPECT_EQ(fake->preventionDuration, std::nullopt);
}

// Each failure switch: the operation fails with its error and leaves the state as it was.
TEST(FakeScreen, FailuresLeaveTheStateAlone) {
    auto fake = FakeScreen::make();
    fake->brightness = 0.4f;
    auto client = fake->client();

    // One switch covers both prevent operations.
    fake->preventSleepFailure.always();
    EXPECT_EQ(runToEnd(client.preventSleep())->error().kind, ScreenError::Kind::preventSleepFailed);
    EXPECT_EQ(runToEnd(client.preventSleepWithDuration(SleepPreventionDuration::hour1))->error().kind,
              ScreenError::Kind::preventSleepFailed);
    EXPECT_FALSE(fake->sleepPreventionActive);
    fake->preventSleepFailure.reset();

    // Turning prevention on gives the failing allowSleep a state to leave untouched.
    ASSERT_EQ(runToEnd(client.preventSleep()), Done());
    fake->allowSleepFailure.once();
    EXPECT_EQ(runToEnd(client.allowSleep())->error().kind, ScreenError::Kind::allowSleepFailed);
    EXPECT_TRUE(fake->sleepPreventionActive);

    fake->getBrightnessFailure.once();
    EXPECT_EQ(runToEnd(client.getBrightness())->error().kind, ScreenError::Kind::brightnessGetFailed);
    fake->setBrightnessFailure.once();
    EXPECT_EQ(runToEnd(client.setBrightness(0.1f))->error().kind, ScreenError::Kind::brightnessSetFailed);
    // Neither the failed read nor the failed write moves brightness from 0.4.
    EXPECT_EQ(fake->brightness, 0.4f);
    // The failed write is still a call the feature made.
    EXPECT_EQ(fake->brightnessWrites(), std::vector<float>{0.1f});
}

}  // namespace
}  // namespace lumenvale
