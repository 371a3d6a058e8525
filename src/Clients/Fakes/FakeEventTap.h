#pragma once

#include <memory>
#include <optional>

#include "Clients/EventTapClient.h"
#include "Clients/Fakes/FakeGate.h"
#include "Clients/Fakes/FakeSwitch.h"

namespace lumenvale {

// Input blocking without a display, for feature tests. It keeps the flags the root feature reads, and lets a
// test push emergency-hotkey and unlock-request events into the newest stream of each kind, as the real tap
// does. Main thread only.
class FakeEventTap : public std::enable_shared_from_this<FakeEventTap> {
public:
    using PermissionStatus = EventTapClient::PermissionStatus;

    static std::shared_ptr<FakeEventTap> make() { return std::make_shared<FakeEventTap>(); }

    EventTapClient client();

    bool holding = false;  // input held ahead of blocking
    bool blocking = false;
    bool tapEnabled = false;  // set with blocking; a test clears it to make the tap look lost
    PermissionStatus permission = PermissionStatus::authorized;
    bool overlayVisible = false;
    std::optional<EmergencyHotkeyConfig> emergencyConfig;  // the last one pushed

    // startBlocking fails with this error; blocking stays off. Without it, startBlocking fails with
    // permissionDenied when `permission` is not authorized, like the real one.
    FakeSwitch<EventTapError> startBlockingFailure;
    // holdInput fails with this error; nothing is held.
    FakeSwitch<EventTapError> holdInputFailure;
    FakeGate startBlockingGate;
    FakeGate stopBlockingGate;

    int holdInputCalls = 0;
    int startBlockingCalls = 0;
    int stopBlockingCalls = 0;
    int requestPermissionCalls = 0;
    int updateEmergencyConfigCalls = 0;

    // One event into the newest stream of its kind; nothing when no stream was asked for or it ended.
    void emitEmergencyHotkey() const { emergencySink_.yield(Unit{}); }
    void emitUnlockRequest() const { unlockRequestSink_.yield(Unit{}); }

    // Whether someone still holds the newest stream of that kind.
    bool isEmergencyHotkeyStreamOpen() const { return !emergencySink_.isTerminated(); }
    bool isUnlockRequestStreamOpen() const { return !unlockRequestSink_.isTerminated(); }

private:
    static Task<Result<void, EventTapError>> holdInput(std::shared_ptr<FakeEventTap> self);
    static Task<Result<void, EventTapError>> startBlocking(std::shared_ptr<FakeEventTap> self);
    static Task<Result<void, EventTapError>> stopBlocking(std::shared_ptr<FakeEventTap> self);
    // A new stream of a kind ends the previous one.
    static AsyncStream<Unit> replaceStream(AsyncStream<Unit>::Continuation& sink);

    AsyncStream<Unit>::Continuation emergencySink_;
    AsyncStream<Unit>::Continuation unlockRequestSink_;
};

}  // namespace lumenvale
