#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "Clients/Fakes/FakeGate.h"
#include "Clients/Fakes/FakeSwitch.h"
#include "Clients/ScreenClient.h"

namespace lumenvale {

// Sleep prevention and a display brightness in memory, for feature tests. Every operation completes at once
// (starting and releasing sleep prevention may be held at their gates). Main thread only.
class FakeScreen : public std::enable_shared_from_this<FakeScreen> {
public:
    enum class Operation {
        preventSleep,
        preventSleepWithDuration,
        allowSleep,
        isSleepPreventionActive,
        getBrightness,
        setBrightness,
        isBrightnessControlAvailable,
    };

    // One call with its argument, if it has one.
    struct Call {
        Operation operation;
        std::optional<SleepPreventionDuration> duration = std::nullopt;  // preventSleepWithDuration
        std::optional<float> brightness = std::nullopt;                  // setBrightness

        bool operator==(const Call&) const = default;
        friend std::ostream& operator<<(std::ostream& out, const Call& call);
    };

    static std::shared_ptr<FakeScreen> make() { return std::make_shared<FakeScreen>(); }

    ScreenClient client();

    bool sleepPreventionActive = false;
    // The duration of the running prevention, none when indefinite. It never runs out by itself: a test
    // clears `sleepPreventionActive` to play the end of the duration.
    std::optional<SleepPreventionDuration> preventionDuration;
    float brightness = 1.0f;
    bool brightnessControlAvailable = true;

    // preventSleep and preventSleepWithDuration fail with preventSleepFailed; the flag stays as it was.
    FakeSwitch<> preventSleepFailure;
    FakeSwitch<> allowSleepFailure;     // fails with allowSleepFailed; still active
    FakeSwitch<> getBrightnessFailure;  // fails with brightnessGetFailed
    FakeSwitch<> setBrightnessFailure;  // fails with brightnessSetFailed; the brightness stays
    FakeGate preventSleepGate;          // preventSleep and preventSleepWithDuration
    FakeGate allowSleepGate;

    std::vector<Call> calls;  // every call, in order

    std::vector<Operation> operations() const;
    // The arguments of the setBrightness calls, in order.
    std::vector<float> brightnessWrites() const;

private:
    using Done = Result<void, ScreenError>;
    static Task<Done> preventSleep(std::shared_ptr<FakeScreen> self,
                                   std::optional<SleepPreventionDuration> duration);
    static Task<Done> allowSleep(std::shared_ptr<FakeScreen> self);
    static Task<Result<float, ScreenError>> getBrightness(std::shared_ptr<FakeScreen> self);
    static Task<Done> setBrightness(std::shared_ptr<FakeScreen> self, float value);
};

}  // namespace lumenvale
