/*
 * Tests the accessibility-permission and unlock-method actions: polling until input capture is
 * trusted, a check that detects a revoked grant, a request followed by a delayed check, the alert
 * button that opens system settings, keyring and fingerprint validation, and the unlock-method
 * check. makeUntrustedStore starts a session where capture is untrusted and the event tap reports
 * denied. Tests count posts of kPermissionChanged through an observer, and the two parameterised
 * suites run one body over tables of fake answers and the actions expected back.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "App/AppFeatureVideoTestSupport.h"
#include "support/LogCapture.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;
using testing::LogCapture;
using testing::MediaFakes;
using State = AppFeature::State;
using PermissionStatus = EventTapClient::PermissionStatus;

// The notification posted when the recorded permission flips; tests count its posts to prove a
// flip is announced once and a repeat is not.
constexpr const char* kPermissionChanged = "com.lumenvale.accessibilityPermissionChanged";

// A session where input cannot be captured (yet).
testing::MediaTestStore makeUntrustedStore() {
    return testing::makeMediaTestStore({.fakes = [](MediaFakes&, testing::AppFeatureFakes& f) {
        f.inputCapture->trusted = false;
        f.eventTap->permission = PermissionStatus::denied;
    }});
}

TEST(AppFeaturePermissions, PollingRunsOnceUntilTheGrantIsFoundThenStops) {
    auto app = makeUntrustedStore();
    int posts = 0;
    // The token is kept in a named variable so the observation lasts until the end of the test.
    auto token = app->notifications()->addObserver(kPermissionChanged, [&posts] { ++posts; });
    ASSERT_FALSE(app->state().hasAccessibilityPermission);

    // Sent twice on purpose: the second start must not add a second timer.
    app->send(AppFeature::startAccessibilityPolling{});
    app->send(AppFeature::startAccessibilityPolling{});
    // One 2 s step yields one tick; with trust still false the tick changes no state and sends
    // nothing further.
    app->advance(2s);
    app->receive<AppFeature::accessibilityPollingTick>();  // one timer: a second tick would be unasserted

    app.fakes().inputCapture->trusted = true;
    app->advance(2s);
    // Once trust is reported, the next tick sends permissionStatusChanged{true}, which records the
    // grant, posts once and ends the polling.
    app->receive<AppFeature::accessibilityPollingTick>();
    app->receive(AppFeature::permissionStatusChanged{true},
                 [](State& s) { s.hasAccessibilityPermission = true; });
    EXPECT_EQ(posts, 1);

    app->advance(10s);  // nothing more: the polling was cancelled
    EXPECT_EQ(posts, 1);
}

// No receive follows the 10 s advance: the test passes only if no tick is produced, because the
// recorded permission is still true.
TEST(AppFeaturePermissions, PollingIsNotStartedWhileThePermissionIsRecorded) {
    auto app = testing::makeMediaTestStore({.fakes = [](MediaFakes&, testing::AppFeatureFakes& f) {
        f.inputCapture->trusted = true;
    }});
    app.fakes().inputCapture->trusted = false;  // revoked meanwhile, not yet noticed
    app->send(AppFeature::startAccessibilityPolling{});
    app->advance(10s);
}

// The check finds the grant gone, records false, posts, logs a warning and sends
// startAccessibilityPolling on its own.
TEST(AppFeaturePermissions, ARevocationFoundByTheCheckRestartsPollingPostsAndWarns) {
    LogCapture logs;
    auto app = testing::makeMediaTestStore();
    int posts = 0;
    auto token = app->notifications()->addObserver(kPermissionChanged, [&posts] { ++posts; });
    ASSERT_TRUE(app->state().hasAccessibilityPermission);

    // Both the tap and input capture report no grant, so the check resolves to false.
    app.fakes().eventTap->permission = PermissionStatus::notDetermined;
    app.fakes().inputCapture->trusted = false;
    app->send(AppFeature::checkPermission{});
    app->receive(AppFeature::permissionStatusChanged{false},
                 [](State& s) { s.hasAccessibilityPermission = false; });
    app->receive<AppFeature::startAccessibilityPolling>();
    EXPECT_EQ(posts, 1);
    EXPECT_TRUE(logs.contains(FileLogLevel::warning, "⚠️ Accessibility permission revoked")) << logs;

    // A tick after 2 s shows the restarted polling really runs.
    app->advance(2s);
    app->receive<AppFeature::accessibilityPollingTick>();
    // The polling timer is still running when the test ends; it is skipped rather than awaited.
    app->skipInFlightEffects();
}

TEST(AppFeaturePermissions, AnUnchangedStatusChangesNothingAndTellsNobody) {
    LogCapture logs;
    auto app = testing::makeMediaTestStore();
    int posts = 0;
    auto token = app->notifications()->addObserver(kPermissionChanged, [&posts] { ++posts; });

    app->send(AppFeature::checkPermission{});
    // A receive with no state closure asserts that the repeated true leaves state as it was.
    app->receive(AppFeature::permissionStatusChanged{true});
    app->send(AppFeature::permissionStatusChanged{true});
    EXPECT_EQ(posts, 0);
    EXPECT_TRUE(logs.lines().empty()) << logs;

    app.fakes().eventTap->permission = PermissionStatus::denied;
    app->send(AppFeature::permissionStatusChanged{false},
              [](State& s) { s.hasAccessibilityPermission = false; });
    // A flip to false restarts polling, as in the revocation test.
    app->receive<AppFeature::startAccessibilityPolling>();
    // A second false, sent directly, neither posts nor restarts polling, so posts stays at 1.
    app->send(AppFeature::permissionStatusChanged{false});  // already missing: nothing more
    EXPECT_EQ(posts, 1);
    app->skipInFlightEffects();
}

TEST(AppFeaturePermissions, ARequestAsksTheTapAndChecksOneSecondLater) {
    auto app = makeUntrustedStore();
    // The request goes straight to the event tap, once.
    app->send(AppFeature::requestPermission{});
    EXPECT_EQ(app.fakes().eventTap->requestPermissionCalls, 1);
    // Set before the delay ends, so the delayed check finds the grant and reports true.
    app.fakes().eventTap->permission = PermissionStatus::authorized;
    // Advancing 999 ms and then 1 ms pins the delay: checkPermission must arrive only after the
    // full second.
    app->advance(999ms);
    app->advance(1ms);
    app->receive<AppFeature::checkPermission>();
    app->receive(AppFeature::permissionStatusChanged{true},
                 [](State& s) { s.hasAccessibilityPermission = true; });
}

// Starts with an alert already shown; its button must clear the alert, send openSystemSettings and
// open the settings pane once.
TEST(AppFeaturePermissions, TheAlertButtonLeadsToTheSessionHelp) {
    auto app = testing::makeMediaTestStore({.state = [](State& s) {
        s.alert = AlertState<AppFeature::AlertAction>{"permission", "title", {}, std::nullopt};
    }});
    app->send(AppFeature::alert{PresentationAction<AppFeature::AlertAction>::presented(
                  AppFeature::AlertAction::openSystemSettings)},
              [](State& s) { s.alert.reset(); });
    app->receive<AppFeature::openSystemSettings>();
    EXPECT_EQ(app.media->systemSettings->opens, 1);
}

// keyringWorks false makes every keyring validation fail; fingerprintAvailable is the fake
// reader's answer; logsError says whether the validation error line must appear.
struct ValidationCase {
    const char* name;
    bool keyringWorks;
    bool fingerprintAvailable;
    bool logsError;
};

class AppFeaturePermissionsValidation : public ::testing::TestWithParam<ValidationCase> {};

// The keyring is tried for real: its failure is recorded and logged, not assumed away.
TEST_P(AppFeaturePermissionsValidation, RecordsWhatTheKeyringAndTheReaderAnswer) {
    const ValidationCase& c = GetParam();
    LogCapture logs;
    auto app = testing::makeMediaTestStore({.fakes = [&c](MediaFakes&, testing::AppFeatureFakes& f) {
        if (!c.keyringWorks) {
            // Every validateAccess call fails, not only the first.
            f.keychain->validateFailure.always();
        }
        f.localAuth->available = c.fingerprintAvailable;
    }});
    // The flag is set while validation runs and cleared by the completion below.
    app->send(AppFeature::validateAllPermissions{}, [](State& s) { s.isValidatingPermissions = true; });
    app->receive(AppFeature::permissionsValidationCompleted{c.keyringWorks, c.fingerprintAvailable},
                 [&c](State& s) {
                     s.isValidatingPermissions = false;
                     s.keychainAccessVerified = c.keyringWorks;
                     s.touchIDAvailable = c.fingerprintAvailable;
                     s.permissionsValidated = true;
                 });
    // The keyring is asked exactly once, whatever it answers.
    EXPECT_EQ(app.fakes().keychain->callsOf(FakeKeychain::Operation::validateAccess).size(), 1u);
    // Compared with EXPECT_EQ so the error line must appear when the keyring fails and must be
    // absent otherwise.
    EXPECT_EQ(logs.contains(FileLogLevel::error, "🔐 Keychain access validation FAILED - unlock may not work"),
              c.logsError)
        << logs;
}

// The case name becomes the test's suffix, so each row reports under its own name.
INSTANTIATE_TEST_SUITE_P(Cases, AppFeaturePermissionsValidation,
                         ::testing::Values(ValidationCase{"AllAvailable", true, true, false},
                                           ValidationCase{"NoReader", true, false, false},
                                           ValidationCase{"KeyringFails", false, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// pinStored and passwordStored put secrets in the fake keychain, touchIDEnabled sets the defaults
// switch, readerAvailable is the fake reader's answer, chosen is the selected method, expected is
// the whole action the check must send, and readerAsked says whether the reader must be queried.
struct MethodsCase {
    const char* name;
    bool pinStored;
    bool passwordStored;
    bool touchIDEnabled;
    bool readerAvailable;
    UnlockMethod chosen;
    AppFeature::unlockMethodConfigurationChecked expected;
    bool readerAsked;
};

class AppFeaturePermissionsMethods : public ::testing::TestWithParam<MethodsCase> {};

TEST_P(AppFeaturePermissionsMethods, AnyUsableMethodCounts) {
    const MethodsCase& c = GetParam();
    int readerQuestions = 0;
    auto app = testing::makeMediaTestStore({.fakes =
                                                [&c](MediaFakes&, testing::AppFeatureFakes& f) {
                                                    if (c.pinStored) {
                                                        f.keychain->items["pin"] = "1234";
                                                    }
                                                    if (c.passwordStored) {
                                                        f.keychain->items["password"] = "correct horse";
                                                    }
                                                    if (c.touchIDEnabled) {
                                                        f.defaults->set(defaultsKey::touchIDEnabled, true);
                                                    }
                                                    f.localAuth->available = c.readerAvailable;
                                                },
                                            .state = [&c](State& s) { s.settings.unlockMethod = c.chosen; },
                                            .dependencies =
                                                [&readerQuestions](DependencyValues& d) {
                                                    // Replaces isAvailable with a wrapper that counts
                                                    // each call and then returns the original's answer,
                                                    // so the fake's reply is unchanged.
                                                    auto localAuth = d.get<LocalAuthClientKey>();
                                                    localAuth.isAvailable = [&readerQuestions,
                                                                             inner = localAuth.isAvailable] {
                                                        ++readerQuestions;
                                                        return inner();
                                                    };
                                                    d.set<LocalAuthClientKey>(localAuth);
                                                }});
    app->send(AppFeature::checkUnlockMethodConfiguration{});
    // The session counts as configured when any one method is usable, whichever method is chosen.
    const bool configured = c.expected.hasPIN || c.expected.hasPassword || c.expected.hasTouchID;
    app->receive(c.expected, [configured](State& s) {
        s.isCheckingUnlockMethods = false;
        s.hasConfiguredUnlockMethod = configured;
    });
    // Only whether the reader was asked at all is checked, not how often.
    EXPECT_EQ(readerQuestions > 0, c.readerAsked);
    // canLock must agree with the configured flag the check recorded.
    EXPECT_EQ(app->state().canLock(), configured);
}

// A stored PIN counts even while password is chosen; the reader is asked only when the fingerprint
// switch is on; the switch without a reader yields no fingerprint method; a reader without the
// switch is never asked.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppFeaturePermissionsMethods,
    ::testing::Values(
        MethodsCase{"PinWhilePasswordIsChosen",
                    true,
                    false,
                    false,
                    true,
                    UnlockMethod::password,
                    {true, false, false},
                    false},
        MethodsCase{
            "PasswordOnly", false, true, false, true, UnlockMethod::password, {false, true, false}, false},
        MethodsCase{"FingerprintEnabledAndAvailable",
                    false,
                    false,
                    true,
                    true,
                    UnlockMethod::touchID,
                    {false, false, true},
                    true},
        MethodsCase{"FingerprintEnabledWithoutReader",
                    false,
                    false,
                    true,
                    false,
                    UnlockMethod::touchID,
                    {false, false, false},
                    true},
        MethodsCase{"ReaderWithoutTheSwitchIsNotAsked",
                    false,
                    false,
                    false,
                    true,
                    UnlockMethod::touchID,
                    {false, false, false},
                    false},
        MethodsCase{"Nothing", false, false, false, false, UnlockMethod::pin, {false, false, false}, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumenvale
