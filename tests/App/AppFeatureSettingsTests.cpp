/*
 * Tests what happens when settings change: the record is saved, the sleep policy is reapplied
 * through the screen client, emergency-hotkey fields are handed to the event tap, and every change
 * ends with the unlock-method check. receiveMethodCheck asserts that closing check. The sleep
 * suite compares the exact screen calls for each change, the other suite asserts that no screen
 * call is made, and one test fixes the order tap first, then screen. Further tests cover opacities
 * saved from the lock screen, launch at login following the system, per-key fallback for a bad
 * stored value, and a damaged JSON defaults file being copied aside before it is rewritten.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "App/AppFeatureVideoTestSupport.h"
#include "Services/JsonFileUserDefaults.h"
#include "support/LogCapture.h"

namespace lumenvale {
namespace {

using testing::CallLog;
using testing::MediaFakes;
using State = AppFeature::State;
using Operation = FakeScreen::Operation;
using Call = FakeScreen::Call;

// The unlock-method check that ends every settings change, with nothing stored.
void receiveMethodCheck(testing::MediaTestStore& app) {
    // Arrives after every settingsChanged, even when the record did not change.
    app->receive<AppFeature::checkUnlockMethodConfiguration>();
    app->receive(AppFeature::unlockMethodConfigurationChecked{false, false, false},
                 [](State& s) { s.isCheckingUnlockMethods = false; });
}

// locked sets isLocked, before shapes the starting settings, change edits a copy of them, and
// expected is the exact list of screen calls that must follow.
struct SleepChangeCase {
    const char* name;
    bool locked;
    std::function<void(SettingsState&)> before;
    std::function<void(SettingsState&)> change;
    std::vector<Call> expected;
};

class AppFeatureSettingsSleep : public ::testing::TestWithParam<SleepChangeCase> {};

TEST_P(AppFeatureSettingsSleep, ReappliesThePolicyThenChecksTheMethods) {
    const SleepChangeCase& c = GetParam();
    auto app = testing::makeMediaTestStore({.state = [&c](State& s) {
        s.isLocked = c.locked;
        c.before(s.settings);
    }});
    // The edit starts from the store's own settings, so only the fields touched by change differ.
    SettingsState edited = app->state().settings;
    c.change(edited);

    app->send(AppFeature::settingsChanged{edited}, [&edited](State& s) { s.settings = edited; });
    receiveMethodCheck(app);
    // Compared as a whole list, so an extra, missing or reordered screen call fails.
    EXPECT_EQ(app.fakes().screen->calls, c.expected);
    // No hotkey field changes in these cases, so the tap must not be updated.
    EXPECT_EQ(app.fakes().eventTap->updateEmergencyConfigCalls, 0);
    // The full edited record is what ends up stored.
    EXPECT_EQ(testing::storedSettings(app.fakes()), edited);
}

// Both starting records keep the display awake for one hour; they differ only in the condition.
const auto kAppRunning = [](SettingsState& s) {
    s.sleepPreventionEnabled = true;
    s.sleepPreventionCondition = SleepPreventionCondition::whileAppRunning;
    s.sleepPreventionDuration = SleepPreventionDuration::hour1;
};
const auto kScreenLocked = [](SettingsState& s) {
    s.sleepPreventionEnabled = true;
    s.sleepPreventionCondition = SleepPreventionCondition::whileScreenLocked;
    s.sleepPreventionDuration = SleepPreventionDuration::hour1;
};

// whileAppRunning keeps awake with the current duration whether or not the screen is locked;
// whileScreenLocked keeps awake only during a lock, otherwise sleep is allowed; turning prevention
// off always allows sleep. For example, switching to whileScreenLocked while locked calls
// preventSleepWithDuration with the unchanged hour1.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppFeatureSettingsSleep,
    ::testing::Values(
        SleepChangeCase{
            "NewDurationWhileAppRunningRestarts",
            false,
            kAppRunning,
            [](SettingsState& s) { s.sleepPreventionDuration = SleepPreventionDuration::minutes5; },
            {{Operation::preventSleepWithDuration, SleepPreventionDuration::minutes5}}},
        SleepChangeCase{"ToWhileLockedWhileUnlockedReleases",
                        false,
                        kAppRunning,
                        [](SettingsState& s) {
                            s.sleepPreventionCondition = SleepPreventionCondition::whileScreenLocked;
                        },
                        {{Operation::allowSleep}}},
        SleepChangeCase{"ToWhileLockedWhileLockedKeepsAwake",
                        true,
                        kAppRunning,
                        [](SettingsState& s) {
                            s.sleepPreventionCondition = SleepPreventionCondition::whileScreenLocked;
                        },
                        {{Operation::preventSleepWithDuration, SleepPreventionDuration::hour1}}},
        SleepChangeCase{"EnablingWhileLockedOutsideALockReleases",
                        false,
                        [](SettingsState& s) {
                            // The locked-only record, but switched off, so enabling it is the only
                            // change.
                            kScreenLocked(s);
                            s.sleepPreventionEnabled = false;
                        },
                        [](SettingsState& s) { s.sleepPreventionEnabled = true; },
                        {{Operation::allowSleep}}},
        SleepChangeCase{"TurningOffReleasesWhileAppRunning",
                        false,
                        kAppRunning,
                        [](SettingsState& s) { s.sleepPreventionEnabled = false; },
                        {{Operation::allowSleep}}},
        SleepChangeCase{"TurningOffReleasesWhileLocked",
                        true,
                        kScreenLocked,
                        [](SettingsState& s) { s.sleepPreventionEnabled = false; },
                        {{Operation::allowSleep}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every preventSleep call fails: the change still completes without an error action and the method
// check still follows.
TEST(AppFeatureSettings, AFailingSleepChangeIsSwallowedAndTheCheckStillFollows) {
    auto app = testing::makeMediaTestStore({.fakes = [](MediaFakes&, testing::AppFeatureFakes& f) {
        f.screen->preventSleepFailure.always();
    }});
    SettingsState edited = app->state().settings;
    kAppRunning(edited);
    app->send(AppFeature::settingsChanged{edited}, [&edited](State& s) { s.settings = edited; });
    receiveMethodCheck(app);
    // The failed request leaves the display free to sleep.
    EXPECT_FALSE(app.fakes().screen->sleepPreventionActive);
}

struct OtherChangeCase {
    const char* name;
    std::function<void(SettingsState&)> change;
    // True when the change touches an emergency-hotkey field, which must be handed to the event
    // tap.
    bool handsOverConfig;
};

class AppFeatureSettingsOther : public ::testing::TestWithParam<OtherChangeCase> {};

TEST_P(AppFeatureSettingsOther, SavesAndChecksAtOnceWithoutTouchingSleep) {
    const OtherChangeCase& c = GetParam();
    auto app = testing::makeMediaTestStore();
    SettingsState edited = app->state().settings;
    c.change(edited);

    app->send(AppFeature::settingsChanged{edited}, [&edited](State& s) { s.settings = edited; });
    receiveMethodCheck(app);
    EXPECT_TRUE(app.fakes().screen->calls.empty());
    // The tap is updated exactly once for a hotkey change and never for any other.
    EXPECT_EQ(app.fakes().eventTap->updateEmergencyConfigCalls, c.handsOverConfig ? 1 : 0);
    if (c.handsOverConfig) {
        // The tap receives the configuration derived from the edited record.
        EXPECT_EQ(app.fakes().eventTap->emergencyConfig, edited.emergencyHotkeyConfig());
    }
    EXPECT_EQ(testing::storedSettings(app.fakes()), edited);
}

// An unchanged record is still saved and checked, but it does not update the tap; each of the four
// hotkey fields triggers a hand-over on its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppFeatureSettingsOther,
    ::testing::Values(
        OtherChangeCase{"LockDuration", [](SettingsState& s) { s.lockDuration = LockDuration::minutes30; },
                        false},
        OtherChangeCase{"SameRecord", [](SettingsState&) {}, false},
        OtherChangeCase{"PressCount", [](SettingsState& s) { s.emergencyHotkeyPressCount = 4; }, true},
        OtherChangeCase{"TimeWindow", [](SettingsState& s) { s.emergencyHotkeyTimeWindow = 3.5; }, true},
        OtherChangeCase{"HotkeyOff", [](SettingsState& s) { s.emergencyHotkeyEnabled = false; }, true},
        OtherChangeCase{"KeyAndModifiers",
                        [](SettingsState& s) {
                            s.emergencyHotkeyKeyCode = 40;
                            s.emergencyHotkeyModifierFlags = 0x100000;
                        },
                        true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AppFeatureSettings, AChangeOfBothGroupsHandsTheConfigurationOverBeforeSleepIsTouched) {
    CallLog log;
    auto app = testing::makeMediaTestStore({.dependencies = [log](DependencyValues& d) {
        auto tap = d.get<EventTapClientKey>();
        // Each wrapped function records its name and keeps calling the original; only the order of
        // the two names is checked.
        tap.updateEmergencyConfig = log.wrap("eventTap.updateEmergencyConfig", tap.updateEmergencyConfig);
        d.set<EventTapClientKey>(tap);
        auto screen = d.get<ScreenClientKey>();
        screen.preventSleepWithDuration =
            log.wrap("screen.preventSleepWithDuration", screen.preventSleepWithDuration);
        d.set<ScreenClientKey>(screen);
    }});
    SettingsState edited = app->state().settings;
    kAppRunning(edited);
    // One hotkey field changes together with the sleep fields, so both clients are called by a
    // single change.
    edited.emergencyHotkeyPressCount = 6;
    app->send(AppFeature::settingsChanged{edited}, [&edited](State& s) { s.settings = edited; });
    receiveMethodCheck(app);
    EXPECT_EQ(log.calls(), (std::vector<std::string>{"eventTap.updateEmergencyConfig",
                                                     "screen.preventSleepWithDuration"}));
}

// showClock is set only in state, not in the stored record, so finding it stored afterwards proves
// the opacity change saves the whole settings record rather than one field.
TEST(AppFeatureSettings, OpacitiesFromTheLockScreenSaveTheWholeRecord) {
    auto app = testing::makeMediaTestStore({.state = [](State& s) {
        s.settings.showClock = true;
    }});
    // Precondition: before the change the stored record, or the default when none is stored, does
    // not have showClock set.
    ASSERT_NE(testing::storedSettings(app.fakes()).value_or(SettingsState{}).showClock, true);

    app->send(AppFeature::lockScreenColorOpacityChanged{0.4},
              [](State& s) { s.settings.overlayOpacity = 0.4; });
    auto stored = testing::storedSettings(app.fakes());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->overlayOpacity, 0.4);
    EXPECT_TRUE(stored->showClock);

    app->send(AppFeature::lockScreenVideoOpacityChanged{0.25},
              [](State& s) { s.settings.videoOpacity = 0.25; });
    // The second opacity change is saved too.
    EXPECT_EQ(testing::storedSettings(app.fakes())->videoOpacity, 0.25);
}

// The switch shows what the system holds afterwards, not what was asked; nothing is written to the record.
TEST(AppFeatureSettings, LaunchAtLoginKeepsWhatTheSystemReports) {
    auto app = testing::makeMediaTestStore();
    // The first request is ignored, so the system keeps reporting off and the send expects no
    // state change.
    app.fakes().launchAtLogin->ignoreSetEnabled.once();
    app->send(AppFeature::launchAtLoginToggled{true});
    EXPECT_EQ(app.fakes().launchAtLogin->requests, std::vector<bool>{true});

    // This time the system takes the request, and the switch follows what the system now reports.
    app->send(AppFeature::launchAtLoginToggled{true}, [](State& s) { s.settings.launchAtLogin = true; });
    // Launch at login is never written into the stored settings record.
    EXPECT_FALSE(app.fakes().defaults->get(defaultsKey::settings).has_value());
}

// A value the decoder cannot accept falls back to its key's default, whatever the rest of the record holds.
TEST(AppFeatureSettings, AnOutOfRangeStoredValueLoadsAsItsDefault) {
    auto app = testing::makeMediaTestStore({.fakes = [](MediaFakes&, testing::AppFeatureFakes& f) {
        // Starts from the encoded default record, so only these two keys differ from it.
        auto record = SettingsState{}.encode();
        record["autoDimMinutes"] = -3;
        record["autoDimEnabled"] = true;
        f.defaults->set(defaultsKey::settings, record);
    }});
    EXPECT_EQ(app->state().settings.autoDimMinutes, SettingsState{}.autoDimMinutes);
    // The valid key beside the bad one still loads.
    EXPECT_TRUE(app->state().settings.autoDimEnabled);
}

// Fault mended: one unreadable value made the whole defaults file read as empty, and the next settings
// change overwrote everything the user had set. Now the rest of the record loads, and the change keeps a
// dated copy of the old file first.
TEST(AppFeatureSettingsFile, AChangeOverADamagedDefaultsFileKeepsWhatCanBeReadAndACopyOfTheRest) {
    // Each case gives the raw file text, the settings expected to load from it and the warning
    // prefix; the two partly readable files keep lockDuration, while the cut-short one loads all
    // defaults.
    const struct {
        const char* name;
        std::string stored;
        std::function<void(SettingsState&)> loaded;
        const char* warning;
    } cases[] = {
        {"a byte that is not UTF-8",
         "{\"Stillgate.Settings\":{\"lockDuration\":\"hours1\",\"customLockHintText\":\"caf\xe9\"}}",
         [](SettingsState& s) {
             s.lockDuration = LockDuration::hours1;
             s.customLockHintText = "caf\xEF\xBF\xBD";
         },
         "⚠️ Some values of the user defaults file could not be read; it was kept as "},
        {"a number past a double", R"({"Stillgate.Settings":{"lockDuration":"hours1","videoOpacity":1e400}})",
         [](SettingsState& s) { s.lockDuration = LockDuration::hours1; },
         "⚠️ Some values of the user defaults file could not be read; it was kept as "},
        {"cut short", R"({"Stillgate.Settings":{"lockDuration":"hours1")", [](SettingsState&) {},
         "⚠️ The user defaults file could not be read; it was kept as "},
    };
    // Each case uses its own scratch folder, log capture and store, so copies and warnings do not
    // carry over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ScratchFolder folder;
        const auto file = folder.path() / "defaults.json";
        testing::writeFile(file, c.stored);
        testing::LogCapture logs;
        // The fake defaults are replaced by the JSON file reader over the damaged file.
        auto app = testing::makeMediaTestStore({.dependencies = [&](DependencyValues& d) {
            d.set<UserDefaultsKey>(std::make_shared<JsonFileUserDefaults>(file));
        }});
        SettingsState expected;
        c.loaded(expected);
        EXPECT_EQ(app->state().settings, expected);

        SettingsState edited = expected;
        // A change that differs from what was loaded, so the rewrite is visible.
        edited.showClock = true;
        app->send(AppFeature::settingsChanged{edited}, [&](State& s) { s.settings = edited; });
        receiveMethodCheck(app);

        // Any entry other than the defaults file is a copy; exactly one must exist.
        std::vector<std::filesystem::path> copies;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            if (entry.path() != file) {
                copies.push_back(entry.path());
            }
        }
        ASSERT_EQ(copies.size(), 1u);
        // The copy holds the original text unchanged.
        EXPECT_EQ(testing::readFile(copies[0]), c.stored);
        // The warning names the copy by ending with its path.
        EXPECT_TRUE(logs.contains(FileLogLevel::warning, c.warning + copies[0].string())) << logs;
        // A fresh reader over the rewritten file must load exactly the edited record.
        JsonFileUserDefaults reread(file);
        EXPECT_EQ(SettingsState::load(reread), edited);
    }
}

}  // namespace
}  // namespace lumenvale
