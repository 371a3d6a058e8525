/*
 * Gives the user-facing text of each event tap error, and builds a test client in which every
 * operation reports that it is unimplemented and then returns a harmless default. The async calls
 * succeed, the queries answer false or notDetermined, and the two streams come already finished,
 * so any loop over them ends at once. The configuration stubs put their arguments into the report.
 */
#include "Clients/EventTapClient.h"

#include "Clients/Unimplemented.h"
#include "Services/LocalizationManager.h"

namespace lumenvale {

std::string EventTapError::description() const {
    switch (kind) {
        // The first two cases return fixed English text; the other three look up localized
        // strings.
        case Kind::failedToCreate:
            return "Failed to create event tap. Please check system permissions.";
        case Kind::permissionDenied:
            return "Input capture needs an X11 session. Please log in to an X11 (not Wayland) session.";
        case Kind::grabBreakingKeys:
            return localized("error.grab_break_actions");
        case Kind::keyboardHeldElsewhere:
            return localized("error.keyboard_held");
        case Kind::pointerHeldElsewhere:
            return localized("error.pointer_held");
    }
    // Reached only for a kind value outside the named cases, which gets an empty text.
    return {};
}

namespace {
// The pair's second member is finished before the first, the stream, is returned, so a reader gets
// no element and ends at once.
AsyncStream<Unit> finishedStream() {
    auto made = AsyncStream<Unit>::make();
    made.second.finish();
    return std::move(made.first);
}
}  // namespace

EventTapClient EventTapClient::testValue() {
    EventTapClient client;
    // The async stubs report and then succeed, so callers carry on as if input were held or
    // released.
    client.holdInput = []() -> Task<Result<void, EventTapError>> {
        reportUnimplemented("EventTapClient.holdInput");
        co_return Result<void, EventTapError>::success();
    };
    client.startBlocking = []() -> Task<Result<void, EventTapError>> {
        reportUnimplemented("EventTapClient.startBlocking");
        co_return Result<void, EventTapError>::success();
    };
    client.stopBlocking = []() -> Task<Result<void, EventTapError>> {
        reportUnimplemented("EventTapClient.stopBlocking");
        co_return Result<void, EventTapError>::success();
    };
    client.isBlocking = [] {
        reportUnimplemented("EventTapClient.isBlocking");
        return false;
    };
    client.isTapEnabled = [] {
        reportUnimplemented("EventTapClient.isTapEnabled");
        return false;
    };
    client.permissionStatus = [] {
        reportUnimplemented("EventTapClient.permissionStatus");
        return PermissionStatus::notDetermined;
    };
    client.requestPermission = [] { reportUnimplemented("EventTapClient.requestPermission"); };
    client.emergencyHotkeyStream = [] {
        reportUnimplemented("EventTapClient.emergencyHotkeyStream");
        return finishedStream();
    };
    client.unlockRequestStream = [] {
        reportUnimplemented("EventTapClient.unlockRequestStream");
        return finishedStream();
    };
    // The key code and modifier flags go into the report, so test output shows which configuration
    // was asked for.
    client.updateEmergencyConfig = [](EmergencyHotkeyConfig config) {
        reportUnimplemented("EventTapClient.updateEmergencyConfig",
                            "keyCode=" + std::to_string(config.keyCode) +
                                " modifierFlags=" + std::to_string(config.modifierFlags));
    };
    // The requested visibility is reported as the text "true" or "false".
    client.setOverlayVisible = [](bool visible) {
        reportUnimplemented("EventTapClient.setOverlayVisible", visible ? "true" : "false");
    };
    return client;
}

}  // namespace lumenvale
