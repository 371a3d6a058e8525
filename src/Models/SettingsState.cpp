/*
 * Converts SettingsState to and from the JSON record kept in the user defaults, and loads and
 * saves that record through the UserDefaults dependency. Decoding reads each key through small
 * typed readers that yield none for a missing or wrong-typed value, so each field falls back to
 * its default on its own. withinBounds adds range checks, with a logged warning, for the dim
 * minutes and the emergency hotkey. load decodes and may clear a vanished video path and write the
 * record back at once; save encodes and stores only when the record can be serialised.
 */
#include "Models/SettingsState.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string_view>

#include "Clients/TapEvent.h"
#include "Clients/X11KeyPositions.h"
#include "Runtime/DependencyValues.h"
#include "Services/FileLog.h"
#include "Services/LocalizationManager.h"
#include "Services/UserDefaults.h"

namespace lumenvale {
namespace {

using Json = nlohmann::json;

// The returned pointer refers into `object` and is valid only while `object` lives; it is null
// when the key is absent.
const Json* field(const Json& object, std::string_view key) {
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// Only a JSON true or false counts; 0, 1 or "true" give none, so the field keeps its default.
std::optional<bool> readBool(const Json& object, std::string_view key) {
    const Json* value = field(object, key);
    if (!value || !value->is_boolean()) {
        return std::nullopt;
    }
    return value->get<bool>();
}

// Integers and floating-point numbers alike; never NaN or infinite.
std::optional<double> readDouble(const Json& object, std::string_view key) {
    const Json* value = field(object, key);
    if (!value || !value->is_number()) {
        return std::nullopt;
    }
    const double number = value->get<double>();
    if (!std::isfinite(number)) {
        return std::nullopt;
    }
    return number;
}

// Both ends are inclusive: 0 and 1 pass, while -0.1 or 1.0001 give none, so the opacity takes its
// default or the whole colour fails.
std::optional<double> readUnitInterval(const Json& object, std::string_view key) {
    auto number = readDouble(object, key);
    if (!number || *number < 0 || *number > 1) {
        return std::nullopt;
    }
    return number;
}

// Only integral JSON numbers; 5.0 is a floating-point number and does not count.
std::optional<std::int64_t> readInt64(const Json& object, std::string_view key) {
    const Json* value = field(object, key);
    if (!value) {
        return std::nullopt;
    }
    // nlohmann reports non-negative integers as unsigned; one above INT64_MAX
    // (9223372036854775807) has no int64 form and is treated as missing.
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(number);
    }
    // Negative integers arrive here as signed.
    if (value->is_number_integer()) {
        return value->get<std::int64_t>();
    }
    return std::nullopt;
}

// Used for the two optional minute counts: a negative value leaves the optional unset, the same as
// an absent key, and nothing is logged.
std::optional<std::int64_t> readNonNegativeInt64(const Json& object, std::string_view key) {
    auto number = readInt64(object, key);
    if (!number || *number < 0) {
        return std::nullopt;
    }
    return number;
}

// Reader for the modifier flags: a negative signed integer gives none rather than wrapping, so -1
// is not read as all bits set.
std::optional<std::uint64_t> readUInt64(const Json& object, std::string_view key) {
    const Json* value = field(object, key);
    if (!value) {
        return std::nullopt;
    }
    if (value->is_number_unsigned()) {
        return value->get<std::uint64_t>();
    }
    if (value->is_number_integer() && value->get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(value->get<std::int64_t>());
    }
    return std::nullopt;
}

std::optional<std::string> readString(const Json& object, std::string_view key) {
    const Json* value = field(object, key);
    if (!value || !value->is_string()) {
        return std::nullopt;
    }
    return value->get<std::string>();
}

// A stored value of the right type that its bounds reject falls back to the default, and the log says
// so: a hand edit that would switch the fail-safe off must not vanish without a word.
template <class T, class Usable>
T withinBounds(std::string_view key, const std::optional<T>& stored, Usable usable, T fallback) {
    // An absent or mistyped value takes the default silently; only a readable value that the
    // bounds reject is logged.
    if (!stored) {
        return fallback;
    }
    if (!usable(*stored)) {
        // Json(...).dump() prints both values in their JSON form, e.g. "emergencyHotkeyPressCount
        // = 12 cannot be used; the default 3 is used instead".
        fileLog("⚠️ The setting " + std::string(key) + " = " + Json(*stored).dump() +
                    " cannot be used; the default " + Json(fallback).dump() + " is used instead",
                FileLogLevel::warning);
        return fallback;
    }
    return *stored;
}

template <class E>
std::optional<E> readEnum(const Json& object, std::string_view key) {
    auto raw = readString(object, key);
    // An unknown raw string gives none, the same as a missing or non-string one.
    return raw ? fromRawValue<E>(*raw) : std::nullopt;
}

// All four components as numbers in 0…1, or none.
std::optional<CodableColor> readColor(const Json& object, std::string_view key) {
    const Json* value = field(object, key);
    if (!value || !value->is_object()) {
        return std::nullopt;
    }
    auto red = readUnitInterval(*value, "red");
    auto green = readUnitInterval(*value, "green");
    auto blue = readUnitInterval(*value, "blue");
    auto alpha = readUnitInterval(*value, "alpha");
    // One bad component discards the whole colour, so the overlay takes the default colour rather
    // than a mix of stored and default parts.
    if (!red || !green || !blue || !alpha) {
        return std::nullopt;
    }
    return CodableColor{*red, *green, *blue, *alpha};
}

// An owned copy of the raw value, so it can be assigned into the JSON object.
template <class E>
std::string raw(E value) {
    return std::string(rawValue(value));
}

// True only when nothing is at `path` (a path we may not look at is kept).
bool fileIsGone(const std::string& path) {
    // The error code is not examined; the returned type alone separates not_found from other
    // failures, which report file_type::none.
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    return status.type() == std::filesystem::file_type::not_found;
}

}  // namespace

std::optional<SettingsState> SettingsState::decode(const nlohmann::json& json) {
    if (!json.is_object()) {
        return std::nullopt;
    }
    // `defaults` only supplies fallbacks; `s` also starts from the defaults, so launchAtLogin,
    // which is never read here, keeps its default.
    const SettingsState defaults;
    SettingsState s;
    s.unlockMethod = readEnum<UnlockMethod>(json, "unlockMethod").value_or(defaults.unlockMethod);
    s.showTimer = readBool(json, "showTimer").value_or(defaults.showTimer);
    s.showClock = readBool(json, "showClock").value_or(defaults.showClock);
    s.overlayOpacity = readUnitInterval(json, "overlayOpacity").value_or(defaults.overlayOpacity);
    s.overlayColor = readColor(json, "overlayColor").value_or(defaults.overlayColor);
    s.videoEnabled = readBool(json, "videoEnabled").value_or(defaults.videoEnabled);
    // No fallback: an absent or non-string path leaves the optional unset, which means no video
    // file is chosen.
    s.backgroundVideoPath = readString(json, "backgroundVideoPath");
    s.videoDisplayMode =
        readEnum<VideoDisplayMode>(json, "videoDisplayMode").value_or(defaults.videoDisplayMode);
    s.videoLoopType = readEnum<VideoLoopType>(json, "videoLoopType").value_or(defaults.videoLoopType);
    s.videoOpacity = readUnitInterval(json, "videoOpacity").value_or(defaults.videoOpacity);
    s.showLockHintText = readBool(json, "showLockHintText").value_or(defaults.showLockHintText);
    s.customLockHintText = readString(json, "customLockHintText").value_or(defaults.customLockHintText);
    s.lockDuration = readEnum<LockDuration>(json, "lockDuration").value_or(defaults.lockDuration);
    s.sleepPreventionEnabled =
        readBool(json, "sleepPreventionEnabled").value_or(defaults.sleepPreventionEnabled);
    s.sleepPreventionCondition = readEnum<SleepPreventionCondition>(json, "sleepPreventionCondition")
                                     .value_or(defaults.sleepPreventionCondition);
    s.sleepPreventionDuration = readEnum<SleepPreventionDuration>(json, "sleepPreventionDuration")
                                    .value_or(defaults.sleepPreventionDuration);
    s.autoDimEnabled = readBool(json, "autoDimEnabled").value_or(defaults.autoDimEnabled);
    // Example: 2000 is outside 0…1440 and becomes 5 with a warning; 0 and 1440 pass.
    s.autoDimMinutes = withinBounds(
        "autoDimMinutes", readInt64(json, "autoDimMinutes"),
        [](std::int64_t minutes) { return minutes >= 0 && minutes <= kMaxAutoDimMinutes; },
        defaults.autoDimMinutes);
    // Absent or negative leaves these unset; there is no upper bound and no warning.
    s.autoLockMinutes = readNonNegativeInt64(json, "autoLockMinutes");
    s.autoUnlockMinutes = readNonNegativeInt64(json, "autoUnlockMinutes");
    s.allowColorOpacityControl =
        readBool(json, "allowColorOpacityControl").value_or(defaults.allowColorOpacityControl);
    s.allowVideoOpacityControl =
        readBool(json, "allowVideoOpacityControl").value_or(defaults.allowVideoOpacityControl);
    s.emergencyHotkeyEnabled =
        readBool(json, "emergencyHotkeyEnabled").value_or(defaults.emergencyHotkeyEnabled);
    // Values that would make the emergency hotkey impossible to press in time fall back to the defaults: a
    // key code that no key position produces, a modifier bit that key events never carry.
    s.emergencyHotkeyKeyCode = withinBounds(
        "emergencyHotkeyKeyCode", readInt64(json, "emergencyHotkeyKeyCode"),
        [](std::int64_t code) { return !x11KeycodesForVirtualKeyCode(code).empty(); },
        defaults.emergencyHotkeyKeyCode);
    // Any bit outside TapEventFlags::reportable rejects the whole value; the default 0x1C0000 is
    // the Ctrl, Alt and Super bits together (0x40000 + 0x80000 + 0x100000).
    s.emergencyHotkeyModifierFlags = withinBounds(
        "emergencyHotkeyModifierFlags", readUInt64(json, "emergencyHotkeyModifierFlags"),
        [](std::uint64_t flags) { return (flags & ~TapEventFlags::reportable) == 0; },
        defaults.emergencyHotkeyModifierFlags);
    // Two steps: a value above 10 falls back to the default with a warning, then anything below 3
    // is raised to 3 without one. E.g. 12 → 3 (logged), 1 → 3 (silent), -5 → 3, 7 → 7.
    s.emergencyHotkeyPressCount =
        std::max(kMinEmergencyPressCount,
                 withinBounds(
                     "emergencyHotkeyPressCount", readInt64(json, "emergencyHotkeyPressCount"),
                     [](std::int64_t count) { return count <= kMaxEmergencyPressCount; },
                     defaults.emergencyHotkeyPressCount));
    // Both limits are inclusive: 0.5 and 60 pass, while 0.4 or 90 become 3.0 with a warning.
    s.emergencyHotkeyTimeWindow = withinBounds(
        "emergencyHotkeyTimeWindow", readDouble(json, "emergencyHotkeyTimeWindow"),
        [](double seconds) {
            return seconds >= kMinEmergencyTimeWindow && seconds <= kMaxEmergencyTimeWindow;
        },
        defaults.emergencyHotkeyTimeWindow);
    return s;
}

// Every stored key is written each time, so a save replaces the whole record; keys that decode
// does not know are not carried over.
nlohmann::json SettingsState::encode() const {
    Json json = Json::object();
    json["unlockMethod"] = raw(unlockMethod);
    json["showTimer"] = showTimer;
    json["showClock"] = showClock;
    json["overlayOpacity"] = overlayOpacity;
    // The components are written as they are; decode accepts the colour back only if each one lies
    // within 0…1.
    json["overlayColor"] = {{"red", overlayColor.red},
                            {"green", overlayColor.green},
                            {"blue", overlayColor.blue},
                            {"alpha", overlayColor.alpha}};
    json["videoEnabled"] = videoEnabled;
    // An unset path is left out rather than written as null, and decode reads the absence back as
    // unset.
    if (backgroundVideoPath) {
        json["backgroundVideoPath"] = *backgroundVideoPath;
    }
    json["videoDisplayMode"] = raw(videoDisplayMode);
    json["videoLoopType"] = raw(videoLoopType);
    json["videoOpacity"] = videoOpacity;
    json["showLockHintText"] = showLockHintText;
    json["customLockHintText"] = customLockHintText;
    json["lockDuration"] = raw(lockDuration);
    json["sleepPreventionEnabled"] = sleepPreventionEnabled;
    json["sleepPreventionCondition"] = raw(sleepPreventionCondition);
    json["sleepPreventionDuration"] = raw(sleepPreventionDuration);
    json["autoDimEnabled"] = autoDimEnabled;
    json["autoDimMinutes"] = autoDimMinutes;
    // Unset minute counts are likewise left out, and reading them back gives unset again.
    if (autoLockMinutes) {
        json["autoLockMinutes"] = *autoLockMinutes;
    }
    if (autoUnlockMinutes) {
        json["autoUnlockMinutes"] = *autoUnlockMinutes;
    }
    json["allowColorOpacityControl"] = allowColorOpacityControl;
    json["allowVideoOpacityControl"] = allowVideoOpacityControl;
    json["emergencyHotkeyEnabled"] = emergencyHotkeyEnabled;
    json["emergencyHotkeyKeyCode"] = emergencyHotkeyKeyCode;
    json["emergencyHotkeyModifierFlags"] = emergencyHotkeyModifierFlags;
    json["emergencyHotkeyPressCount"] = emergencyHotkeyPressCount;
    json["emergencyHotkeyTimeWindow"] = emergencyHotkeyTimeWindow;
    return json;
}

SettingsState SettingsState::load() {
    // Without a UserDefaults dependency nothing is read, and the default record is returned.
    const auto& defaults = dependency<UserDefaultsKey>();
    return defaults ? load(*defaults) : SettingsState{};
}

SettingsState SettingsState::load(UserDefaults& defaults) {
    auto stored = defaults.get(defaultsKey::settings);
    // With nothing stored yet, the default record is returned and nothing is written.
    if (!stored) {
        return SettingsState{};
    }
    auto settings = decode(*stored);
    // A stored value that is not a JSON object is ignored rather than overwritten; the next save
    // replaces it.
    if (!settings) {
        return SettingsState{};
    }
    // Only a path reported as not_found is cleared. The record is written back at once, so the
    // next load finds no path and does not log the warning again.
    if (settings->backgroundVideoPath && fileIsGone(*settings->backgroundVideoPath)) {
        fileLog("Video file no longer exists, clearing setting: " + *settings->backgroundVideoPath,
                FileLogLevel::warning);
        settings->videoEnabled = false;
        settings->backgroundVideoPath.reset();
        settings->save(defaults);
    }
    return *settings;
}

void SettingsState::save() const {
    // Does nothing when no UserDefaults dependency is set.
    if (const auto& defaults = dependency<UserDefaultsKey>()) {
        save(*defaults);
    }
}

void SettingsState::save(UserDefaults& defaults) const {
    Json json = encode();
    try {
        (void)json.dump();  // a path that is not UTF-8 cannot be stored; keep the previous value then
    } catch (const nlohmann::json::exception&) {
        // The stored record stays as it was, and the caller is not told that the save failed.
        return;
    }
    // Stores the object already built, moved rather than encoded a second time.
    defaults.set(defaultsKey::settings, std::move(json));
}

std::string SettingsState::effectiveLockHintText() const {
    // Only an empty string counts as unset; a text of spaces is shown as typed.
    return customLockHintText.empty() ? localized("settings.hintText.default") : customLockHintText;
}

EmergencyHotkeyConfig SettingsState::emergencyHotkeyConfig() const {
    // Copies the five emergency hotkey fields; no range check happens here, so the bounds hold
    // only for values that came through decode.
    return EmergencyHotkeyConfig{emergencyHotkeyEnabled, emergencyHotkeyKeyCode, emergencyHotkeyModifierFlags,
                                 emergencyHotkeyPressCount, emergencyHotkeyTimeWindow};
}

}  // namespace lumenvale
