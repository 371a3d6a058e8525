/*
 * Tests SettingsState's JSON round trip and its persistence. decode starts from the defaults and
 * takes each known key only when its value has the right type and lies in range, so one bad value
 * costs only its own field; encode writes the stored keys by raw value. load reads through a
 * user-defaults store and, when the video file is gone, clears the path and saves at once; save
 * leaves the stored value alone when the record cannot be encoded. customRecord, storedKeys and
 * withDefaultAt give each per-key case its expected record: the custom record with only that key
 * reset.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "Models/SettingsState.h"
#include "Runtime/DependencyValues.h"
#include "Services/InMemoryUserDefaults.h"
#include "Services/JsonFileUserDefaults.h"
#include "Services/LocalizationManager.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"

namespace lumenvale {
namespace {

using nlohmann::json;
using testing::LogCapture;
using testing::ScratchFolder;

// Every field away from its default, so that a reset to the default shows.
SettingsState customRecord() {
    SettingsState s;
    s.unlockMethod = UnlockMethod::password;
    s.showTimer = false;
    s.showClock = true;
    s.overlayOpacity = 0.25;
    s.overlayColor = {0.1, 0.2, 0.3, 0.4};
    s.videoEnabled = true;
    s.backgroundVideoPath = "/videos/clip.mp4";
    s.videoDisplayMode = VideoDisplayMode::spanAcrossMonitors;
    s.videoLoopType = VideoLoopType::bounce;
    s.videoOpacity = 0.5;
    s.showLockHintText = false;
    s.customLockHintText = "Back soon";
    s.lockDuration = LockDuration::minutes30;
    s.sleepPreventionEnabled = false;
    s.sleepPreventionCondition = SleepPreventionCondition::whileAppRunning;
    s.sleepPreventionDuration = SleepPreventionDuration::hour1;
    s.autoDimEnabled = true;
    s.autoDimMinutes = 12;
    s.autoLockMinutes = 7;
    s.autoUnlockMinutes = 9;
    s.allowColorOpacityControl = false;
    s.allowVideoOpacityControl = false;
    s.emergencyHotkeyEnabled = false;
    s.emergencyHotkeyKeyCode = 37;
    s.emergencyHotkeyModifierFlags = 0x120000;
    s.emergencyHotkeyPressCount = 5;
    s.emergencyHotkeyTimeWindow = 4.5;
    return s;
}

// Each stored key with the way to put its field back to the default.
struct StoredKey {
    const char* key;
    // Sets only this key's field back to its value in a default-constructed SettingsState.
    std::function<void(SettingsState&)> reset;
};

// The 27 keys encode writes for a fully set record; callers look them up by name, so their order
// does not matter. The default record is a static local, which lets every lambda read it without a
// capture.
const std::vector<StoredKey>& storedKeys() {
    static const SettingsState d;
    static const std::vector<StoredKey> keys{
        {"unlockMethod",
         [](SettingsState& s) {
             s.unlockMethod = d.unlockMethod;
         }},
        {"showTimer",
         [](SettingsState& s) {
             s.showTimer = d.showTimer;
         }},
        {"showClock",
         [](SettingsState& s) {
             s.showClock = d.showClock;
         }},
        {"overlayOpacity",
         [](SettingsState& s) {
             s.overlayOpacity = d.overlayOpacity;
         }},
        {"overlayColor",
         [](SettingsState& s) {
             s.overlayColor = d.overlayColor;
         }},
        {"videoEnabled",
         [](SettingsState& s) {
             s.videoEnabled = d.videoEnabled;
         }},
        {"backgroundVideoPath",
         [](SettingsState& s) {
             s.backgroundVideoPath = d.backgroundVideoPath;
         }},
        {"videoDisplayMode",
         [](SettingsState& s) {
             s.videoDisplayMode = d.videoDisplayMode;
         }},
        {"videoLoopType",
         [](SettingsState& s) {
             s.videoLoopType = d.videoLoopType;
         }},
        {"videoOpacity",
         [](SettingsState& s) {
             s.videoOpacity = d.videoOpacity;
         }},
        {"showLockHintText",
         [](SettingsState& s) {
             s.showLockHintText = d.showLockHintText;
         }},
        {"customLockHintText",
         [](SettingsState& s) {
             s.customLockHintText = d.customLockHintText;
         }},
        {"lockDuration",
         [](SettingsState& s) {
             s.lockDuration = d.lockDuration;
         }},
        {"sleepPreventionEnabled",
         [](SettingsState& s) {
             s.sleepPreventionEnabled = d.sleepPreventionEnabled;
         }},
        {"sleepPreventionCondition",
         [](SettingsState& s) {
             s.sleepPreventionCondition = d.sleepPreventionCondition;
         }},
        {"sleepPreventionDuration",
         [](SettingsState& s) {
             s.sleepPreventionDuration = d.sleepPreventionDuration;
         }},
        {"autoDimEnabled",
         [](SettingsState& s) {
             s.autoDimEnabled = d.autoDimEnabled;
         }},
        {"autoDimMinutes",
         [](SettingsState& s) {
             s.autoDimMinutes = d.autoDimMinutes;
         }},
        {"autoLockMinutes",
         [](SettingsState& s) {
             s.autoLockMinutes = d.autoLockMinutes;
         }},
        {"autoUnlockMinutes",
         [](SettingsState& s) {
             s.autoUnlockMinutes = d.autoUnlockMinutes;
         }},
        {"allowColorOpacityControl",
         [](SettingsState& s) {
             s.allowColorOpacityControl = d.allowColorOpacityControl;
         }},
        {"allowVideoOpacityControl",
         [](SettingsState& s) {
             s.allowVideoOpacityControl = d.allowVideoOpacityControl;
         }},
        {"emergencyHotkeyEnabled",
         [](SettingsState& s) {
             s.emergencyHotkeyEnabled = d.emergencyHotkeyEnabled;
         }},
        {"emergencyHotkeyKeyCode",
         [](SettingsState& s) {
             s.emergencyHotkeyKeyCode = d.emergencyHotkeyKeyCode;
         }},
        {"emergencyHotkeyModifierFlags",
         [](SettingsState& s) {
             s.emergencyHotkeyModifierFlags = d.emergencyHotkeyModifierFlags;
         }},
        {"emergencyHotkeyPressCount",
         [](SettingsState& s) {
             s.emergencyHotkeyPressCount = d.emergencyHotkeyPressCount;
         }},
        {"emergencyHotkeyTimeWindow",
         [](SettingsState& s) {
             s.emergencyHotkeyTimeWindow = d.emergencyHotkeyTimeWindow;
         }},
    };
    return keys;
}

// Builds the expected record for a case that spoils one key. A key that is not in the list leaves
// the custom record unchanged.
SettingsState withDefaultAt(const std::string& key) {
    SettingsState expected = customRecord();
    for (const auto& stored : storedKeys()) {
        if (key == stored.key) {
            stored.reset(expected);
        }
    }
    return expected;
}

TEST(SettingsDecoding, AnEmptyObjectGivesTheDefaultRecordAndANonObjectNothing) {
    // An empty object gives the default record, but any JSON value that is not an object gives
    // nullopt rather than defaults.
    EXPECT_EQ(SettingsState::decode(json::object()), SettingsState{});
    for (const json& value : {json::array({1, 2}), json("settings"), json(3), json(nullptr)}) {
        EXPECT_EQ(SettingsState::decode(value), std::nullopt) << value.dump();
    }
}

TEST(SettingsDecoding, EachMissingKeyFallsBackAloneToItsDefault) {
    for (const auto& stored : storedKeys()) {
        SCOPED_TRACE(stored.key);
        json object = customRecord().encode();
        // erase returns the number of keys removed; asserting 1 proves the key was written in the
        // first place, so the case tests something.
        ASSERT_EQ(object.erase(stored.key), 1u);
        EXPECT_EQ(SettingsState::decode(object), withDefaultAt(stored.key));
    }
}

TEST(SettingsDecoding, EachUnreadableValueFallsBackAloneToItsDefault) {
    const double infinity = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* key;
        json stored;
    };
    // Each case spoils a single key, and decode must reset that key alone while keeping the other
    // 26 custom values. Integer fields refuse even 10.0 and 4.0, so the JSON number type decides,
    // not whether the value is whole. The upper limits sit just past the edges accepted below:
    // 1441 minutes against 1440, key code 128 against 126, count 11 against 10, and windows
    // outside 0.5 to 60.
    const Case cases[] = {
        // wrong JSON type
        {"unlockMethod", 1},
        {"showTimer", "false"},
        {"showClock", 1},
        {"overlayOpacity", "0.5"},
        {"overlayColor", json::array({0.5, 0.5, 0.5, 1.0})},
        {"videoEnabled", nullptr},
        {"backgroundVideoPath", 42},
        {"customLockHintText", json::object()},
        {"autoDimMinutes", "10"},
        {"autoLockMinutes", "7"},
        {"emergencyHotkeyModifierFlags", "0x1C0000"},
        {"emergencyHotkeyTimeWindow", "3"},
        // a double where an integer belongs
        {"autoDimMinutes", 2.5},
        {"autoDimMinutes", 10.0},
        {"autoUnlockMinutes", 1.5},
        {"emergencyHotkeyKeyCode", 32.0},
        {"emergencyHotkeyModifierFlags", 1835008.0},
        {"emergencyHotkeyPressCount", 4.0},
        // not one of the raw values (case names and the other enumeration's spelling included)
        {"unlockMethod", "touchid"},
        {"videoDisplayMode", "eachMonitorFullscreen"},
        {"videoLoopType", "Bounce"},
        {"lockDuration", "5min"},
        {"sleepPreventionCondition", "whileAppRunning"},
        {"sleepPreventionDuration", "minutes5"},
        // out of range
        {"overlayOpacity", 1.5},
        {"overlayOpacity", -0.1},
        {"overlayOpacity", infinity},
        {"videoOpacity", 2},
        {"videoOpacity", nan},
        {"autoDimMinutes", -1},
        {"autoLockMinutes", -3},
        {"autoUnlockMinutes", -1},
        {"emergencyHotkeyKeyCode", -1},
        {"emergencyHotkeyModifierFlags", -1},
        {"emergencyHotkeyTimeWindow", 0},
        {"emergencyHotkeyTimeWindow", -2.5},
        {"emergencyHotkeyTimeWindow", infinity},
        {"emergencyHotkeyTimeWindow", nan},
        // in the type's range, but a dim that never comes or an emergency hotkey nobody can press in time
        {"autoDimMinutes", 24 * 60 + 1},
        {"autoDimMinutes", 153722867280912931},
        {"emergencyHotkeyKeyCode", 128},
        {"emergencyHotkeyKeyCode", 5000},
        {"emergencyHotkeyPressCount", 11},
        {"emergencyHotkeyPressCount", 1000000},
        {"emergencyHotkeyTimeWindow", 0.001},
        {"emergencyHotkeyTimeWindow", 0.49},
        {"emergencyHotkeyTimeWindow", 60.5},
        {"emergencyHotkeyTimeWindow", 1e300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.stored.dump());
        json object = customRecord().encode();
        // operator[] replaces the value in place, so the object keeps every other key as encoded.
        object[c.key] = c.stored;
        EXPECT_EQ(SettingsState::decode(object), withDefaultAt(c.key));
    }
}

// An emergency hotkey is only of use if the keyboard can press it: its key code must be one that a key
// position produces, and its modifiers only bits that key events carry. Anything else falls back alone, and
// says so.
TEST(SettingsDecoding, AnEmergencyHotkeyNoKeyboardCanPressFallsBackAloneWithAWarning) {
    struct Case {
        const char* key;
        json stored;
        bool usable;
    };
    // Modifier flags pass only when every bit lies within 0x1F0000, so 0x800000, 0x100 or 0x200000
    // rejects the whole value. Key codes are refused at gaps inside 0 to 126, such as 52, 63 and
    // 108, and beyond it.
    const Case cases[] = {
        {"emergencyHotkeyModifierFlags", 0x1C0000, true},   // Control, Option, Command
        {"emergencyHotkeyModifierFlags", 0x1F0000, true},   // with Shift and Caps Lock
        {"emergencyHotkeyModifierFlags", 0, true},          // no modifier at all
        {"emergencyHotkeyModifierFlags", 0x9C0000, false},  // plus 0x800000
        {"emergencyHotkeyModifierFlags", 0x1C0100, false},  // plus a bit below the modifiers
        {"emergencyHotkeyModifierFlags", 0x200000, false},  // a bit alone
        {"emergencyHotkeyKeyCode", 0, true},                // A
        {"emergencyHotkeyKeyCode", 126, true},              // Up
        {"emergencyHotkeyKeyCode", 110, true},              // the menu key
        {"emergencyHotkeyKeyCode", 52, false},
        {"emergencyHotkeyKeyCode", 63, false},
        {"emergencyHotkeyKeyCode", 66, false},
        {"emergencyHotkeyKeyCode", 68, false},
        {"emergencyHotkeyKeyCode", 70, false},
        {"emergencyHotkeyKeyCode", 77, false},
        {"emergencyHotkeyKeyCode", 108, false},
        {"emergencyHotkeyKeyCode", 112, false},
        {"emergencyHotkeyKeyCode", 127, false},
        {"emergencyHotkeyKeyCode", 128, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.stored.dump());
        json object = customRecord().encode();
        object[c.key] = c.stored;
        LogCapture logs;
        const auto decoded = SettingsState::decode(object);
        ASSERT_TRUE(decoded);
        if (c.usable) {
            // A usable value must come back out of encode exactly as stored, with nothing logged.
            EXPECT_EQ(decoded->encode()[c.key], c.stored);
            EXPECT_TRUE(logs.lines().empty()) << logs;
            continue;
        }
        EXPECT_EQ(*decoded, withDefaultAt(c.key));
        // The warning quotes the default as encode writes it, so the expected text is built from a
        // fresh default record.
        const std::string fallback = SettingsState{}.encode()[c.key].dump();
        // Exactly one warning line is expected, and nothing else is logged.
        EXPECT_EQ(logs.lines(), (std::vector<LogCapture::Line>{
                                    {FileLogLevel::warning,
                                     "⚠️ The setting " + std::string(c.key) + " = " + c.stored.dump() +
                                         " cannot be used; the default " + fallback + " is used instead"}}));
    }
}

TEST(SettingsDecoding, TheColourIsTakenOnlyWithAllFourComponentsInRange) {
    const CodableColor black{0, 0, 0, 1};
    struct Case {
        json stored;
        CodableColor expected;
    };
    // overlayColor is taken only when red, green, blue and alpha are all numbers from 0 to 1; a
    // missing component, a string, or one value out of range or infinite rejects the whole colour,
    // which then falls back to {0, 0, 0, 1}.
    const Case cases[] = {
        {{{"red", 1}, {"green", 0.5}, {"blue", 0.25}, {"alpha", 0}}, {1, 0.5, 0.25, 0}},
        {{{"red", 1}, {"green", 1}, {"blue", 1}}, black},
        {{{"red", 1}, {"green", 1}, {"blue", 1}, {"alpha", "1"}}, black},
        {{{"red", 1.2}, {"green", 1}, {"blue", 1}, {"alpha", 1}}, black},
        {{{"red", 1}, {"green", -0.5}, {"blue", 1}, {"alpha", 1}}, black},
        {{{"red", 1}, {"green", 1}, {"blue", std::numeric_limits<double>::infinity()}, {"alpha", 1}}, black},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.dump());
        json object = customRecord().encode();
        object["overlayColor"] = c.stored;
        auto decoded = SettingsState::decode(object);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->overlayColor, c.expected);
        EXPECT_EQ(decoded->overlayOpacity, 0.25) << "the other keys keep their values";
    }
}

TEST(SettingsDecoding, PressCountIsNeverBelowThree) {
    // Counts below 3 are raised to 3 rather than refused, e.g. -4 and 2 both give 3; a count of 11
    // above is refused outright and falls back instead.
    const std::pair<std::int64_t, std::int64_t> cases[] = {{-4, 3}, {0, 3}, {1, 3}, {2, 3},
                                                           {3, 3},  {4, 4}, {5, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        // A one-key object, so every other field comes from the defaults.
        auto decoded = SettingsState::decode({{"emergencyHotkeyPressCount", c.first}});
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->emergencyHotkeyPressCount, c.second);
    }
}

TEST(SettingsDecoding, ValuesAtTheEdgesOfTheirRangesLoadUnchanged) {
    // The bounds are inclusive: autoDimMinutes 0 to 1440, key code up to 126, press count up to
    // 10, time window 0.5 to 60.
    const std::pair<const char*, json> cases[] = {
        {"autoDimMinutes", 0},
        {"autoDimMinutes", 1440},
        {"emergencyHotkeyKeyCode", 0},
        {"emergencyHotkeyKeyCode", 126},
        {"emergencyHotkeyPressCount", 7},
        {"emergencyHotkeyPressCount", 10},
        {"emergencyHotkeyTimeWindow", 0.5},
        {"emergencyHotkeyTimeWindow", 60.0},
    };
    for (const auto& [key, stored] : cases) {
        SCOPED_TRACE(std::string(key) + " = " + stored.dump());
        auto decoded = SettingsState::decode({{key, stored}});
        ASSERT_TRUE(decoded);
        // The check goes through encode, so the stored JSON value itself must survive the round
        // trip.
        EXPECT_EQ(decoded->encode()[key], stored);
    }
}

TEST(SettingsDecoding, IntegersAreFineWhereADoubleBelongsAndUnknownKeysAreIgnored) {
    // Whole numbers are accepted for double fields (1, 0 and 5), and keys decode does not read,
    // launchAtLogin among them, are skipped without failing the record.
    auto decoded =
        SettingsState::decode({{"overlayOpacity", 1},
                               {"videoOpacity", 0},
                               {"emergencyHotkeyTimeWindow", 5},
                               {"overlayColor", {{"red", 1}, {"green", 0}, {"blue", 0}, {"alpha", 1}}},
                               {"launchAtLogin", true},
                               {"somethingNew", "ignored"}});
    ASSERT_TRUE(decoded);
    SettingsState expected;
    expected.overlayOpacity = 1.0;
    expected.videoOpacity = 0.0;
    expected.emergencyHotkeyTimeWindow = 5.0;
    expected.overlayColor = {1, 0, 0, 1};
    EXPECT_EQ(*decoded, expected);
    EXPECT_FALSE(decoded->launchAtLogin) << "launchAtLogin comes from the system, never from the store";
}

TEST(SettingsEncoding, WritesEveryStoredKeyByRawValueAndLeavesOutUnsetOptionalsAndLaunchAtLogin) {
    std::set<std::string> allKeys;
    for (const auto& stored : storedKeys()) {
        allKeys.insert(stored.key);
    }
    auto keysOf = [](const json& object) {
        std::set<std::string> keys;
        for (const auto& item : object.items()) {
            keys.insert(item.key());
        }
        return keys;
    };

    SettingsState custom = customRecord();
    custom.launchAtLogin = true;
    const json full = custom.encode();
    // The encoded keys must be exactly the 27 stored keys, none missing and none extra;
    // launchAtLogin stays out even when set.
    EXPECT_EQ(keysOf(full), allKeys);
    EXPECT_EQ(full.size(), 27u);
    EXPECT_EQ(full["unlockMethod"], "password");
    // Raw values can differ from case names: spanAcrossMonitors is written spanAcross,
    // whileAppRunning appRunning, hour1 1hour.
    EXPECT_EQ(full["videoDisplayMode"], "spanAcross");
    EXPECT_EQ(full["sleepPreventionCondition"], "appRunning");
    EXPECT_EQ(full["sleepPreventionDuration"], "1hour");
    EXPECT_EQ(full["lockDuration"], "minutes30");
    EXPECT_EQ(full["overlayColor"], json({{"red", 0.1}, {"green", 0.2}, {"blue", 0.3}, {"alpha", 0.4}}));

    SettingsState defaults;
    defaults.launchAtLogin = true;
    const json minimal = defaults.encode();
    // Defaults write 24 keys: the optional path and the two minute fields are unset and left out,
    // and launchAtLogin is never written.
    EXPECT_EQ(minimal.size(), 24u);
    for (const char* absent :
         {"launchAtLogin", "backgroundVideoPath", "autoLockMinutes", "autoUnlockMinutes"}) {
        EXPECT_FALSE(minimal.contains(absent)) << absent;
    }
    // 1835008 is 0x1C0000, written as a plain unsigned number.
    EXPECT_EQ(minimal["emergencyHotkeyModifierFlags"], 1835008u);
    EXPECT_EQ(minimal["emergencyHotkeyKeyCode"], 32);
}

TEST(SettingsEquality, EveryFieldCountsLaunchAtLoginIncluded) {
    SettingsState a;
    SettingsState b;
    EXPECT_EQ(a, b);
    // launchAtLogin counts in equality though it is neither encoded nor loaded, so tests comparing
    // a loaded record set it back to false first.
    b.launchAtLogin = true;
    EXPECT_NE(a, b);
    b = a;
    // A single nested colour component is enough to break equality.
    b.overlayColor.alpha = 0.5;
    EXPECT_NE(a, b);
}

// --- load and save

class SettingsStore : public ::testing::Test {
protected:
    // Returns the raw JSON under the settings key, or a null JSON value when nothing is stored, so
    // tests see exactly what load or save left behind.
    json stored() const { return defaults_.get(defaultsKey::settings).value_or(json()); }

    // Each test gets its own in-memory store, scratch folder and captured log.
    InMemoryUserDefaults defaults_;
    ScratchFolder folder_;
    LogCapture log_;
};

TEST_F(SettingsStore, NothingOrSomethingUnreadableStoredLoadsTheDefaultsSilently) {
    EXPECT_EQ(SettingsState::load(defaults_), SettingsState{});
    // The first value is a JSON string that holds an object, not an object, so it too loads as
    // defaults; load does not parse strings.
    for (const json& value : {json("{\"unlockMethod\":\"password\"}"), json::array(), json(7)}) {
        ASSERT_TRUE(defaults_.set(defaultsKey::settings, value));
        EXPECT_EQ(SettingsState::load(defaults_), SettingsState{}) << value.dump();
        EXPECT_EQ(stored(), value) << "what is stored stays until the next save";
    }
    EXPECT_TRUE(log_.lines().empty());
}

TEST_F(SettingsStore, SavedRecordLoadsBackEqualExceptLaunchAtLogin) {
    const auto video = folder_.path() / "lockscreen_background.mp4";
    // load keeps a video path only while the file exists, so a real file is written first.
    std::ofstream(video) << "video";
    SettingsState saved = customRecord();
    saved.backgroundVideoPath = video.string();
    saved.launchAtLogin = true;
    saved.save(defaults_);

    EXPECT_FALSE(stored().contains("launchAtLogin"));
    SettingsState expected = saved;
    // load never takes launchAtLogin from the store, so the expected record has it back at false.
    expected.launchAtLogin = false;
    EXPECT_EQ(SettingsState::load(defaults_), expected);

    SettingsState noPath;
    // Saving a record with no path removes the key rather than writing null.
    noPath.save(defaults_);
    EXPECT_FALSE(stored().contains("backgroundVideoPath"));
    EXPECT_EQ(SettingsState::load(defaults_).backgroundVideoPath, std::nullopt);
    EXPECT_TRUE(log_.lines().empty());
}

TEST_F(SettingsStore, AStalePathIsClearedWithTheVideoSwitchedOffAndSavedAtOnce) {
    const std::string gone = (folder_.path() / "deleted.mp4").string();
    SettingsState saved = customRecord();
    saved.backgroundVideoPath = gone;
    saved.save(defaults_);

    // The file is missing, so load clears the path, turns the video off, saves the corrected
    // record at once and logs one warning naming the path.
    const SettingsState loaded = SettingsState::load(defaults_);

    SettingsState expected = customRecord();
    expected.backgroundVideoPath.reset();
    expected.videoEnabled = false;
    EXPECT_EQ(loaded, expected);
    EXPECT_FALSE(stored().contains("backgroundVideoPath"));
    EXPECT_EQ(stored()["videoEnabled"], false);
    EXPECT_EQ(stored()["customLockHintText"], "Back soon") << "the rest is written back unchanged";
    EXPECT_EQ(log_.lines(),
              (std::vector<LogCapture::Line>{
                  {FileLogLevel::warning, "Video file no longer exists, clearing setting: " + gone}}));
}

TEST_F(SettingsStore, AnExistingPathIsKeptAndNothingIsWritten) {
    const auto video = folder_.path() / "clip.gif";
    std::ofstream(video) << "gif";
    json object = customRecord().encode();
    object["backgroundVideoPath"] = video.string();
    // The unknown key proves nothing was rewritten: encode does not write unknown keys, so a save
    // would drop it.
    object["somethingNew"] = 1;
    ASSERT_TRUE(defaults_.set(defaultsKey::settings, object));

    EXPECT_EQ(SettingsState::load(defaults_).backgroundVideoPath, video.string());
    EXPECT_EQ(stored(), object);
    EXPECT_TRUE(log_.lines().empty());
}

TEST_F(SettingsStore, ARecordThatCannotBeEncodedLeavesTheStoredValueAlone) {
    SettingsState first = customRecord();
    first.backgroundVideoPath.reset();
    first.save(defaults_);
    const json before = stored();

    SettingsState unencodable;
    // The bytes 0xFF and 0xFE cannot appear in UTF-8, so this record cannot be encoded and the
    // earlier stored value must stay.
    unencodable.customLockHintText = std::string("\xff\xfe not UTF-8");
    unencodable.save(defaults_);

    EXPECT_EQ(stored(), before);
}

// The defaults file as a hand edit or a broken writer may leave it: a value that would switch the emergency
// fail-safe off, overflow the dim delay or overflow a double loads as its default, a byte that is not UTF-8
// as U+FFFD, and the other keys as stored.
TEST(SettingsFile, ValuesThatCannotBeUsedInTheDefaultsFileCostOnlyThemselves) {
    const struct {
        const char* stored;
        std::function<void(SettingsState&)> expect;
    } cases[] = {
        {R"({"emergencyHotkeyKeyCode":5000,"emergencyHotkeyPressCount":1000000,)"
         R"("emergencyHotkeyTimeWindow":0.001,"lockDuration":"minutes5"})",
         [](SettingsState& s) {
             // The three fail-safe values each fall back to their defaults; only lockDuration
             // survives from this file.
             s.lockDuration = LockDuration::minutes5;
         }},
        {R"({"autoDimEnabled":true,"autoDimMinutes":153722867280912931})",
         [](SettingsState& s) {
             // autoDimMinutes is far too large and falls back, while autoDimEnabled beside it is
             // kept.
             s.autoDimEnabled = true;
         }},
        {"{\"customLockHintText\":\"caf\xe9\",\"videoOpacity\":1e400,\"lockDuration\":\"hours1\"}",
         [](SettingsState& s) {
             // The lone byte after "caf" is not UTF-8 and reads as U+FFFD; 1e400 overflows a
             // double, so videoOpacity keeps its default.
             s.customLockHintText = "caf\uFFFD";
             s.lockDuration = LockDuration::hours1;
         }},
        {R"({"emergencyHotkeyPressCount":7,"emergencyHotkeyTimeWindow":0.5,"emergencyHotkeyKeyCode":126})",
         [](SettingsState& s) {
             // Values at the edges of their ranges read from the file unchanged.
             s.emergencyHotkeyPressCount = 7;
             s.emergencyHotkeyTimeWindow = 0.5;
             s.emergencyHotkeyKeyCode = 126;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // A new scratch folder for each case keeps one case's file from reaching the next.
        ScratchFolder folder;
        const auto file = folder.path() / "defaults.json";
        // Each case is nested under the settings key, the shape the file-backed store reads.
        std::ofstream(file) << R"({"Stillgate.Settings":)" << c.stored << "}";
        JsonFileUserDefaults defaults(file);
        SettingsState expected;
        c.expect(expected);
        EXPECT_EQ(SettingsState::load(defaults), expected);
    }
}

TEST(SettingsDependencies, LoadAndSaveUseTheInjectedUserDefaults) {
    auto defaults = std::make_shared<InMemoryUserDefaults>();
    // With no store passed, load and save use the injected UserDefaults dependency; here that is
    // an in-memory store the test can read directly.
    DependencyScope scope(withDependencies(DependencyValues(DependencyContext::test),
                                           [&](DependencyValues& d) { d.set<UserDefaultsKey>(defaults); }));
    SettingsState saved;
    saved.lockDuration = LockDuration::hours2;
    saved.save();
    ASSERT_TRUE(defaults->get("Stillgate.Settings"));
    EXPECT_EQ((*defaults->get("Stillgate.Settings"))["lockDuration"], "hours2");
    EXPECT_EQ(SettingsState::load(), saved);
}

// --- derived values

TEST(SettingsDerived, HintTextIsTheUsersTextWhenItHasAnyCharacter) {
    DependencyScope scope(std::make_shared<DependencyValues>(DependencyContext::test));
    // The assertion rejects a lookup that fell back to its key, so the empty-text case below
    // compares against real text.
    const std::string defaultText = localized("settings.hintText.default");
    ASSERT_NE(defaultText, "settings.hintText.default");
    // Only an empty string falls back to the default text; a single space counts as the user's own
    // text.
    const std::pair<std::string, std::string> cases[] = {
        {"", defaultText},
        {" ", " "},
        {"Gone fishing", "Gone fishing"},
    };
    for (const auto& c : cases) {
        SettingsState s;
        s.customLockHintText = c.first;
        EXPECT_EQ(s.effectiveLockHintText(), c.second) << "'" << c.first << "'";
    }
}

TEST(SettingsDerived, EmergencyHotkeyConfigCarriesTheFiveFields) {
    EXPECT_EQ(SettingsState{}.emergencyHotkeyConfig(), EmergencyHotkeyConfig{});
    // The custom record's hotkey fields carry over in the order enabled, key code, flags, press
    // count, window: false, 37, 0x120000, 5, 4.5.
    EXPECT_EQ(customRecord().emergencyHotkeyConfig(), (EmergencyHotkeyConfig{false, 37, 0x120000, 5, 4.5}));
}

}  // namespace
}  // namespace lumenvale
