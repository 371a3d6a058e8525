/*
 * Checks, on a live X server, PowerEnvironment's display-sleep assertion and its user-activity
 * declaration, watching the server's screen-saver state from a separate XCB connection. The
 * observer sets a 2 s time-out so idle blanking comes quickly, and puts the server's defaults back
 * when destroyed.
 */
#include <gtest/gtest.h>

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "Platform/Power/PowerEnvironment.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;

// The X server's screen saver as another client sees it, with a two-second time-out.
class ScreenSaverObserver {
public:
    // A null display name makes xcb_connect use DISPLAY; the observer watches the first screen's
    // root. The time-out is 2 s and the interval 0.
    ScreenSaverObserver() : connection_(xcb_connect(nullptr, nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        xcb_set_screen_saver(connection_, 2, 0, XCB_BLANKING_PREFERRED, XCB_EXPOSURES_DEFAULT);
        xcb_flush(connection_);
    }
    ~ScreenSaverObserver() {
        // -1 restores the server's default time-out and interval.
        xcb_set_screen_saver(connection_, -1, -1, XCB_BLANKING_DEFAULT, XCB_EXPOSURES_DEFAULT);
        xcb_flush(connection_);
        xcb_disconnect(connection_);
    }

    bool isOn() const {
        // The reply is allocated with malloc and freed with free; a null reply counts as the saver
        // being off.
        std::unique_ptr<xcb_screensaver_query_info_reply_t, decltype(&std::free)> info(
            xcb_screensaver_query_info_reply(connection_, xcb_screensaver_query_info(connection_, root_),
                                             nullptr),
            &std::free);
        return info && info->state == XCB_SCREENSAVER_STATE_ON;
    }

    bool turnsOnWithin(std::chrono::milliseconds patience) const {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (!isOn()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
};

TEST(PowerXScreenSaver, SuspensionHoldsTheScreenSaverOffUntilReleased) {
    ScreenSaverObserver screenSaver;
    PowerEnvironment environment = livePowerEnvironment();
    ASSERT_TRUE(environment.mainDisplayPresent());

    const AssertionAttempt hold = environment.createAssertion(PowerAssertionKind::noDisplaySleep);
    ASSERT_EQ(hold.outcome, AssertionAttempt::Outcome::made) << hold.status;
    // 3.5 s is well past the 2 s time-out, so the saver would have come on without the assertion.
    EXPECT_FALSE(screenSaver.turnsOnWithin(3500ms)) << "suspended, yet the screen saver came on";

    EXPECT_EQ(environment.releaseAssertion(hold.id), 0);
    EXPECT_TRUE(screenSaver.turnsOnWithin(5s));
    // The id is gone after the first release, so a second must give -ENOENT.
    EXPECT_EQ(environment.releaseAssertion(hold.id), -ENOENT) << "released twice";
}

TEST(PowerXScreenSaver, DeclaringActivityWakesTheScreenAndKeepsOneIdentifier) {
    ScreenSaverObserver screenSaver;
    PowerEnvironment environment = livePowerEnvironment();
    // Starts with the saver already on, so the declaration is seen to wake it.
    ASSERT_TRUE(screenSaver.turnsOnWithin(5s));

    // Starts at 0; the first declaration fills in an identifier, and later ones must keep it.
    std::uint32_t id = 0;
    ASSERT_EQ(environment.declareUserActivity(id), 0);
    EXPECT_NE(id, 0u);
    EXPECT_FALSE(screenSaver.isOn());

    ASSERT_TRUE(screenSaver.turnsOnWithin(5s));
    const std::uint32_t first = id;
    ASSERT_EQ(environment.declareUserActivity(id), 0);
    EXPECT_EQ(id, first);
    EXPECT_FALSE(screenSaver.isOn());
    EXPECT_EQ(environment.releaseAssertion(id), 0);
}

}  // namespace
}  // namespace lumenvale
