/*
 * Describes screen errors and builds a test screen client in which every call reports itself
 * unimplemented and succeeds without touching sleep or the display.
 */
#include "Clients/ScreenClient.h"

#include "Clients/Unimplemented.h"

namespace lumenvale {

std::string ScreenError::description() const {
    switch (kind) {
        case Kind::preventSleepFailed:
            return "Failed to prevent display sleep.";
        case Kind::allowSleepFailed:
            return "Failed to release sleep prevention.";
        case Kind::brightnessGetFailed:
            return "Failed to get display brightness.";
        case Kind::brightnessSetFailed:
            return "Failed to set display brightness.";
    }
    // Empty only for a kind outside the four enumerators.
    return {};
}

ScreenClient ScreenClient::testValue() {
    using Done = Result<void, ScreenError>;
    ScreenClient client;
    client.preventSleep = []() -> Task<Done> {
        reportUnimplemented("ScreenClient.preventSleep");
        co_return Done::success();
    };
    client.preventSleepWithDuration = [](SleepPreventionDuration duration) -> Task<Done> {
        // The duration appears in the report by the text rawValue gives for it.
        reportUnimplemented("ScreenClient.preventSleepWithDuration", std::string(rawValue(duration)));
        co_return Done::success();
    };
    client.allowSleep = []() -> Task<Done> {
        reportUnimplemented("ScreenClient.allowSleep");
        co_return Done::success();
    };
    client.isSleepPreventionActive = [] {
        reportUnimplemented("ScreenClient.isSleepPreventionActive");
        // Answers false even after preventSleep has succeeded, because the test value keeps no
        // state.
        return false;
    };
    client.getBrightness = []() -> Task<Result<float, ScreenError>> {
        reportUnimplemented("ScreenClient.getBrightness");
        // A fixed 0.5 comes back as success; it does not follow values passed to setBrightness.
        co_return 0.5f;
    };
    client.setBrightness = [](float value) -> Task<Done> {
        // std::to_string prints six decimals, so 0.75 is reported as "0.750000".
        reportUnimplemented("ScreenClient.setBrightness", std::to_string(value));
        co_return Done::success();
    };
    client.isBrightnessControlAvailable = [] {
        reportUnimplemented("ScreenClient.isBrightnessControlAvailable");
        return false;
    };
    return client;
}

}  // namespace lumenvale
