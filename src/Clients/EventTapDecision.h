#pragma once

#include <optional>

#include "Clients/EmergencyHotkeyCounter.h"
#include "Clients/TapEvent.h"
#include "Runtime/Time.h"

namespace lumenvale {

// The fields of the event-tap manager that its per-event decision reads and writes. Main thread only.
struct EventTapFields {
    bool isOverlayVisible = false;
    int overlayScreenCount = 0;
    bool isSystemLockUIActive = false;
    std::optional<Instant> lastSystemLockUICheck;  // none: the distant past
    std::optional<Instant> lastUnlockRequestTime;  // none: the distant past
    EmergencyHotkeyCounter emergency;
};

// What the decision needs to know about the desktop at the moment of the event.
struct TapSurroundings {
    int screenCount = 0;                  // screens attached now
    bool appActiveWithKeyWindow = false;  // our application is active and one of its windows has focus
};

struct TapVerdict {
    bool pass = false;                // deliver it (to our own windows) instead of swallowing it
    bool unlockRequest = false;       // yield one element into the unlock-request stream
    bool emergencyCompleted = false;  // post the emergency-unlock notification, yield into its stream
    bool checkSystemLockUI = false;   // start a background look for the system's lock screen

    bool operator==(const TapVerdict&) const = default;
};

inline constexpr Duration kUnlockRequestThrottleInterval = std::chrono::milliseconds(500);
inline constexpr Duration kSystemLockUICheckTTL = std::chrono::seconds(1);

// Whether the overlay's windows may receive this event.
bool shouldPassEventToOverlay(const EventTapFields& fields, const TapEvent& event,
                              const TapSurroundings& surroundings);

// The tap's decision for one event while blocking, in order: the system lock screen lets everything pass;
// the press that completes the emergency hotkey passes; the overlay rule; a swallowed left click becomes an
// unlock request at most once per 0.5 s; everything else is swallowed.
TapVerdict decideTapEvent(EventTapFields& fields, const TapEvent& event, const TapSurroundings& surroundings,
                          Instant now);

}  // namespace lumenvale
