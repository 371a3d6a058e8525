#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Models/SleepPreventionDuration.h"
#include "Platform/Power/Backlight.h"
#include "Platform/Power/ChildProcess.h"
#include "Platform/Power/PowerEvents.h"
#include "Runtime/Result.h"
#include "Runtime/Time.h"

namespace lumenvale {

// The four holds taken while sleep is prevented, in the order they are made. Their labels are what the log
// shows: the X screen-saver suspend, logind's "idle" inhibitor, the session screen saver's inhibit and
// logind's "sleep" inhibitor.
enum class PowerAssertionKind {
    noDisplaySleep,
    noIdleSleep,
    preventUserIdleDisplaySleep,
    preventUserIdleSystemSleep
};
inline constexpr PowerAssertionKind kPowerAssertionKinds[] = {
    PowerAssertionKind::noDisplaySleep, PowerAssertionKind::noIdleSleep,
    PowerAssertionKind::preventUserIdleDisplaySleep, PowerAssertionKind::preventUserIdleSystemSleep};
std::string_view label(PowerAssertionKind kind);

// The name every hold carries; the verification looks for it among logind's inhibitors.
inline constexpr std::string_view kPowerAssertionName = "Lumenvale Screen Lock - Preventing Sleep";

// What making one hold gave: an identifier (never 0), a failure status (negative errno), or nothing because
// the facility is not there at all (no X display, no session screen saver), which is not an error.
struct AssertionAttempt {
    enum class Outcome { made, failed, absent };
    Outcome outcome = Outcome::absent;
    std::uint32_t id = 0;
    std::int32_t status = 0;

    static AssertionAttempt made(std::uint32_t id) { return {Outcome::made, id, 0}; }
    static AssertionAttempt failed(std::int32_t status) { return {Outcome::failed, 0, status}; }
    static AssertionAttempt absent() { return {}; }
};

// One row of logind's ListInhibitors.
struct InhibitorInfo {
    std::string what;
    std::string who;
    std::string why;
    std::string mode;
    std::uint32_t uid = 0;
    std::uint32_t pid = 0;
};

// How the sleep manager reaches the system. Statuses are 0 for success, else a negative errno value.
// The live value (livePowerEnvironment) is set once; tests build their own.
struct PowerEnvironment {
    std::function<AssertionAttempt(PowerAssertionKind)> createAssertion;
    std::function<std::int32_t(std::uint32_t id)> releaseAssertion;
    // True when the lid is closed, false when open, none when it cannot be told.
    std::function<std::optional<bool>()> lidClosed;
    std::function<bool()> externalDisplayConnected;
    // In/out identifier: 0 asks for a new declaration.
    std::function<std::int32_t(std::uint32_t& id)> declareUserActivity;
    // With a time-out; the error is a readable description.
    std::function<Result<std::vector<InhibitorInfo>, std::string>()> listInhibitors;
    // Holds owned by this process, −1 when that cannot be told.
    std::function<int()> ownedPowerAssertionCount;
    std::function<Result<std::unique_ptr<ChildProcess>, std::string>(
        const std::vector<std::string>& arguments)>
        startProcess;
    std::string inhibitProgram = "/usr/bin/systemd-inhibit";

    std::function<bool()> mainDisplayPresent;
    std::function<Result<BacklightDevice, int>()> readBacklight;
    std::function<std::int32_t(const std::string& device, std::uint32_t value)> writeBacklight;

    std::shared_ptr<PowerEvents> events;
};

// Delays of the sleep manager; tests shorten them.
struct PowerTiming {
    Duration keepAwakeInterval = std::chrono::seconds(60);
    std::vector<Duration> followUpVerifications{std::chrono::seconds(30), std::chrono::seconds(300)};
    Duration wakeVerificationDelay = std::chrono::seconds(2);
    // How long a duration keeps sleep prevented; none for `indefinitely`.
    std::function<std::optional<Duration>(SleepPreventionDuration)> durationOf;

    static PowerTiming standard();
};

// The live environment: logind through LogindClient, the session bus's org.freedesktop.ScreenSaver, the X
// screen-saver extension, sysfs and systemd-inhibit.
PowerEnvironment livePowerEnvironment();

// The argument list of the keep-awake child: systemd-inhibit holding idle and sleep for as long as `tail`
// waits for our process (and, for a finite duration, no longer than that many seconds).
std::vector<std::string> inhibitChildArguments(const std::string& program, long ourPid,
                                               std::optional<long> seconds);

}  // namespace lumenvale
