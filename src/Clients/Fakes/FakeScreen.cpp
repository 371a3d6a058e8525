/*
 * Keeps sleep prevention and brightness as plain fields, logging every ScreenClient call with its
 * argument into `calls`. The calls that change state log first, then the sleep ones wait at their
 * gate, then each consults its failure switch; only after that does the state change, so a held or
 * failing call leaves the fields as they were. operations and brightnessWrites read back
 * projections of that log.
 */
#include "Clients/Fakes/FakeScreen.h"

namespace lumenvale {

std::ostream& operator<<(std::ostream& out, const FakeScreen::Call& call) {
    // Indexed by the Operation value, so the order must match the enum's.
    static constexpr const char* names[] = {"preventSleep",
                                            "preventSleepWithDuration",
                                            "allowSleep",
                                            "isSleepPreventionActive",
                                            "getBrightness",
                                            "setBrightness",
                                            "isBrightnessControlAvailable"};
    out << names[static_cast<int>(call.operation)] << "(";
    // At most one argument is set per call, so the parentheses hold the duration's raw value, the
    // brightness, or nothing.
    if (call.duration) {
        out << rawValue(*call.duration);
    }
    if (call.brightness) {
        out << *call.brightness;
    }
    return out << ")";
}

ScreenClient FakeScreen::client() {
    auto self = shared_from_this();
    ScreenClient client;
    // Both prevention entry points share one coroutine; an empty duration marks the indefinite
    // form, and it is logged as preventSleep.
    client.preventSleep = [self] {
        return preventSleep(self, std::nullopt);
    };
    client.preventSleepWithDuration = [self](SleepPreventionDuration duration) {
        return preventSleep(self, duration);
    };
    client.allowSleep = [self] {
        return allowSleep(self);
    };
    // The two queries log themselves and answer the fields directly; they have no failure switch.
    client.isSleepPreventionActive = [self] {
        self->calls.push_back({Operation::isSleepPreventionActive});
        return self->sleepPreventionActive;
    };
    client.getBrightness = [self] {
        return getBrightness(self);
    };
    client.setBrightness = [self](float value) {
        return setBrightness(self, value);
    };
    client.isBrightnessControlAvailable = [self] {
        self->calls.push_back({Operation::isBrightnessControlAvailable});
        return self->brightnessControlAvailable;
    };
    return client;
}

std::vector<FakeScreen::Operation> FakeScreen::operations() const {
    std::vector<Operation> found;
    for (const auto& call : calls) {
        found.push_back(call.operation);
    }
    return found;
}

std::vector<float> FakeScreen::brightnessWrites() const {
    std::vector<float> found;
    for (const auto& call : calls) {
        if (call.operation == Operation::setBrightness && call.brightness) {
            found.push_back(*call.brightness);
        }
    }
    return found;
}

Task<FakeScreen::Done> FakeScreen::preventSleep(std::shared_ptr<FakeScreen> self,
                                                std::optional<SleepPreventionDuration> duration) {
    // The duration both picks the recorded operation and is stored with the call.
    self->calls.push_back(
        {duration ? Operation::preventSleepWithDuration : Operation::preventSleep, duration});
    co_await self->preventSleepGate.pass();
    // The switch is read only after the gate opens, so a test may arm it while the call is held.
    if (self->preventSleepFailure.fires()) {
        co_return Done::failure(ScreenError{ScreenError::Kind::preventSleepFailed});
    }
    // A new start replaces whatever ran.
    self->sleepPreventionActive = true;
    self->preventionDuration = duration;
    co_return Done::success();
}

Task<FakeScreen::Done> FakeScreen::allowSleep(std::shared_ptr<FakeScreen> self) {
    self->calls.push_back({Operation::allowSleep});
    co_await self->allowSleepGate.pass();
    if (self->allowSleepFailure.fires()) {
        co_return Done::failure(ScreenError{ScreenError::Kind::allowSleepFailed});
    }
    // Success clears both the flag and the duration, even when nothing was active.
    self->sleepPreventionActive = false;
    self->preventionDuration.reset();
    co_return Done::success();
}

Task<Result<float, ScreenError>> FakeScreen::getBrightness(std::shared_ptr<FakeScreen> self) {
    self->calls.push_back({Operation::getBrightness});
    // The brightness calls have no gate; a failure returns the error and leaves `brightness`
    // untouched.
    if (self->getBrightnessFailure.fires()) {
        co_return Result<float, ScreenError>::failure(ScreenError{ScreenError::Kind::brightnessGetFailed});
    }
    co_return self->brightness;
}

Task<FakeScreen::Done> FakeScreen::setBrightness(std::shared_ptr<FakeScreen> self, float value) {
    // The value is logged even when the write then fails, so brightnessWrites lists attempts, not
    // successful changes.
    self->calls.push_back({Operation::setBrightness, std::nullopt, value});
    if (self->setBrightnessFailure.fires()) {
        co_return Done::failure(ScreenError{ScreenError::Kind::brightnessSetFailed});
    }
    self->brightness = value;
    co_return Done::success();
}

}  // namespace lumenvale
