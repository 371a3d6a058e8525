#pragma once

#include <functional>
#include <string>

#include "Models/EmergencyHotkeyConfig.h"
#include "Runtime/AsyncStream.h"
#include "Runtime/Result.h"
#include "Runtime/Task.h"

namespace lumenvale {

struct EventTapError {
    // grabBreakingKeys: the keyboard map has keys that make the X server drop our grabs;
    // keyboardHeldElsewhere, pointerHeldElsewhere: another client holds that device's grab.
    enum class Kind {
        failedToCreate,
        permissionDenied,
        grabBreakingKeys,
        keyboardHeldElsewhere,
        pointerHeldElsewhere
    };
    Kind kind = Kind::failedToCreate;

    std::string description() const;
    bool operator==(const EventTapError&) const = default;
};

// Input blocking while locked, the emergency hotkey and the overlay's unlock requests. The live value
// forwards to EventTapManager::shared() (X11 grabs); the test value reports every use.
struct EventTapClient {
    enum class PermissionStatus { authorized, denied, notDetermined };

    // Takes the keyboard and the pointer as soon as a lock is decided, before anything of it shows.
    std::function<Task<Result<void, EventTapError>>()> holdInput;
    std::function<Task<Result<void, EventTapError>>()> startBlocking;
    std::function<Task<Result<void, EventTapError>>()> stopBlocking;  // declared to fail; never does
    std::function<bool()> isBlocking;
    std::function<bool()> isTapEnabled;
    std::function<PermissionStatus()> permissionStatus;
    std::function<void()> requestPermission;
    std::function<AsyncStream<Unit>()> emergencyHotkeyStream;
    std::function<AsyncStream<Unit>()> unlockRequestStream;
    std::function<void(EmergencyHotkeyConfig)> updateEmergencyConfig;
    std::function<void(bool)> setOverlayVisible;

    static EventTapClient testValue();
};

struct EventTapClientKey {
    using Value = EventTapClient;
    static Value testValue() { return EventTapClient::testValue(); }
    static const char* name() { return "eventTapClient"; }
};

}  // namespace lumenvale
