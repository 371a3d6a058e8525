/*
 * Tests that a lock request is refused before any lock work starts when the keyboard map has keys
 * that break input grabs. The refusal shows as an alert naming the option and a warning log line,
 * and it makes no keyring or event tap calls. A second test checks that a missing accessibility
 * permission is reported first when both conditions hold.
 */
#include <gtest/gtest.h>

#include <string>

#include "App/AppFeatureTestSupport.h"
#include "Services/LocalizationManager.h"
#include "support/LogCapture.h"

namespace lumenvale {
namespace {

using State = AppFeature::State;
using testing::AppFeatureFakes;
using testing::LogCapture;
using testing::makeAppTestStore;
using testing::readyToLock;

TEST(AppFeatureLock, KeysThatBreakTheGrabsRefuseTheLockWithAnAlertNamingTheOption) {
    const std::string message = localized("error.grab_break_actions");
    // The localized message has to name "grab:break_actions" so the user can find the option.
    // Asserting this first makes a missing translation fail here, not in the state comparison.
    ASSERT_NE(message.find("grab:break_actions"), std::string::npos) << message;

    LogCapture logs;
    auto app = makeAppTestStore({.fakes =
                                     [](AppFeatureFakes& f) {
                                         f.keychain->items["pin"] = "1234";
                                         f.inputCapture->keyboardCanBreakGrabs = true;
                                     },
                                 .state = readyToLock});
    // The only state change is the alert; isLocking is never set and no lock ID is assigned.
    app->send(AppFeature::lockRequested{}, [&](State& s) {
        s.alert = AlertState<AppFeature::AlertAction>{
            "grabBreakingKeys",
            localized("error.lock_failed"),
            {{localized("alert.quit_locked.ok"), ButtonRole::cancel, AppFeature::AlertAction::dismissError}},
            message};
    });
    EXPECT_EQ(logs.lines(),
              (std::vector<LogCapture::Line>{
                  {FileLogLevel::warning,
                   "🔒 Cannot lock - keyboard map has grab-breaking keys (grab:break_actions)"}}));
    // The request is refused before credentials are cached: there is no keyring call and blocking
    // never starts.
    EXPECT_TRUE(app.fakes.keychain->calls.empty());
    EXPECT_EQ(app.fakes.eventTap->startBlockingCalls, 0);
}

TEST(AppFeatureLock, AMissingInputCaptureIsReportedBeforeGrabBreakingKeys) {
    LogCapture logs;
    auto app =
        makeAppTestStore({.fakes = [](AppFeatureFakes& f) { f.inputCapture->keyboardCanBreakGrabs = true; },
                          .state =
                              [](State& s) {
                                  readyToLock(s);
                                  s.hasAccessibilityPermission = false;
                              }});
    app->send(AppFeature::lockRequested{});
    // Only the permission line is logged, so the grab-breaking check is never reached.
    EXPECT_EQ(logs.lines(),
              (std::vector<LogCapture::Line>{
                  {FileLogLevel::warning, "🔒 Cannot lock - accessibility permission not granted"}}));
}

}  // namespace
}  // namespace lumenvale
