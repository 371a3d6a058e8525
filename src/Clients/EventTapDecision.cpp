/*
 * Decides, for one input event while blocking, whether it passes and which side effects follow.
 * decideTapEvent writes the throttle timestamps and feeds the emergency counter in EventTapFields,
 * then asks shouldPassEventToOverlay. The result is a TapVerdict of flags that the caller acts on.
 */
#include "Clients/EventTapDecision.h"

namespace lumenvale {

bool shouldPassEventToOverlay(const EventTapFields& fields, const TapEvent& event,
                              const TapSurroundings& surroundings) {
    const int type = static_cast<int>(event.type);
    // Any event type ordered after scrollWheel in TapEventType is refused here, before the switch,
    // so reordering that enum changes which events can reach the overlay.
    if (!fields.isOverlayVisible || type > static_cast<int>(TapEventType::scrollWheel)) {
        return false;
    }
    switch (event.type) {
        case TapEventType::leftMouseDown:
        case TapEventType::leftMouseUp:
        case TapEventType::rightMouseDown:
        case TapEventType::rightMouseUp:
        case TapEventType::leftMouseDragged:
        case TapEventType::rightMouseDragged:
        case TapEventType::scrollWheel:
            // A screen without an overlay window would let the click reach whatever lies under it.
            return surroundings.screenCount == fields.overlayScreenCount;
        case TapEventType::keyDown:
        case TapEventType::keyUp:
        case TapEventType::flagsChanged:
            // A key event carrying control or command never reaches the overlay, even when one of
            // our windows has focus.
            if ((event.flags & (TapEventFlags::control | TapEventFlags::command)) != 0) {
                return false;
            }
            return surroundings.appActiveWithKeyWindow;
        default:
            return false;
    }
}

TapVerdict decideTapEvent(EventTapFields& fields, const TapEvent& event, const TapSurroundings& surroundings,
                          Instant now) {
    TapVerdict verdict;
    // The flag is raised at most once per TTL and before any early return, so passing events also
    // schedule checks. For example, with a last check at 0 s, an event at 0.6 s raises nothing and
    // one at 1.2 s raises it and moves the stamp to 1.2 s.
    if (!fields.lastSystemLockUICheck || now - *fields.lastSystemLockUICheck > kSystemLockUICheckTTL) {
        fields.lastSystemLockUICheck = now;
        verdict.checkSystemLockUI = true;
    }
    if (fields.isSystemLockUIActive) {
        verdict.pass = true;
        return verdict;
    }
    // The counter runs before the overlay rule, so it sees every event that the system lock screen
    // did not let through, including keys the overlay would take.
    if (fields.emergency.handle(event, now)) {
        verdict.pass = true;
        verdict.emergencyCompleted = true;
        return verdict;
    }
    if (shouldPassEventToOverlay(fields, event, surroundings)) {
        verdict.pass = true;
        return verdict;
    }
    // Only swallowed left presses get here. With the strict comparison, requests at 0 s and 0.3 s
    // give one request, and a third at 0.6 s gives another.
    if (event.type == TapEventType::leftMouseDown) {
        if (!fields.lastUnlockRequestTime ||
            now - *fields.lastUnlockRequestTime > kUnlockRequestThrottleInterval) {
            fields.lastUnlockRequestTime = now;
            verdict.unlockRequest = true;
        }
    }
    return verdict;
}

}  // namespace lumenvale
