/*
 * Declares the screen error kinds and the screen client's operations, each held as a replaceable
 * function, plus a key type that names the client "screenClient" and supplies its test value.
 */
#pragma once

#include <functional>
#include <string>

#include "Models/SleepPreventionDuration.h"
#include "Runtime/Result.h"
#include "Runtime/Task.h"

namespace lumenvale {

// One kind for each operation that can fail; a default-constructed error is preventSleepFailed.
struct ScreenError {
    enum class Kind { preventSleepFailed, allowSleepFailed, brightnessGetFailed, brightnessSetFailed };
    Kind kind = Kind::preventSleepFailed;

    std::string description() const;
    // Defaulted equality compares only the kind, so tests can check which operation failed.
    bool operator==(const ScreenError&) const = default;
};

// Sleep prevention and display brightness. The live value forwards to ScreenManager::shared() (logind
// inhibitors, the screensaver inhibit, the backlight).
struct ScreenClient {
    std::function<Task<Result<void, ScreenError>>()> preventSleep;
    std::function<Task<Result<void, ScreenError>>(SleepPreventionDuration)> preventSleepWithDuration;
    std::function<Task<Result<void, ScreenError>>()> allowSleep;
    std::function<bool()> isSleepPreventionActive;
    std::function<Task<Result<float, ScreenError>>()> getBrightness;
    std::function<Task<Result<void, ScreenError>>(float)> setBrightness;
    // Asked synchronously, unlike brightness reads and writes.
    std::function<bool()> isBrightnessControlAvailable;

    static ScreenClient testValue();
};

struct ScreenClientKey {
    using Value = ScreenClient;
    static Value testValue() { return ScreenClient::testValue(); }
    static const char* name() { return "screenClient"; }
};

}  // namespace lumenvale
