// When the lock screen's unlock panel shows and goes: shown by the first activity, gone at the first
// once-a-second check that finds five seconds or more without any.

#include <gtest/gtest.h>

#include <chrono>

#include "Features/Lock/OverlayActivity.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;

constexpr Instant kCreated{};

TEST(OverlayActivityModel, TheFirstActivityShowsThePanelAndTheFirstCheckAtOrAfterFiveIdleSecondsHidesIt) {
    OverlayActivity activity(kCreated, 5s);
    EXPECT_FALSE(activity.tick(kCreated + 10s)) << "nothing shown before any activity";
    EXPECT_FALSE(activity.showUnlockUI());

    EXPECT_TRUE(activity.record(kCreated + 10s));
    EXPECT_FALSE(activity.record(kCreated + 10500ms)) << "already shown; the idle time starts again";
    for (const Duration check : {Duration(11s), Duration(12s), Duration(15s), Duration(15499ms)}) {
        EXPECT_FALSE(activity.tick(kCreated + check)) << "check at " << check.count() << " ns";
        EXPECT_TRUE(activity.showUnlockUI());
    }
    EXPECT_TRUE(activity.tick(kCreated + 15500ms)) << "five seconds after the last activity";
    EXPECT_FALSE(activity.showUnlockUI());
    EXPECT_FALSE(activity.tick(kCreated + 16500ms)) << "goes once";

    EXPECT_TRUE(activity.record(kCreated + 20s)) << "the next activity shows it again";
    EXPECT_EQ(activity.lastActivityTime(), kCreated + 20s);
}

}  // namespace
}  // namespace lumenvale
