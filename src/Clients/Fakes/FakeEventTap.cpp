/*
 * Fakes the event tap for feature tests by building an EventTapClient whose closures share
 * ownership of the fake. Each closure either reads or writes a public flag, or forwards to a
 * static coroutine that takes the fake by shared_ptr. Tests script outcomes through the failure
 * switches and gates, then read the flags and call counters.
 */
#include "Clients/Fakes/FakeEventTap.h"

namespace lumenvale {

EventTapClient FakeEventTap::client() {
    // shared_from_this needs an owning shared_ptr to exist already, as make() provides, and
    // otherwise throws bad_weak_ptr.
    auto self = shared_from_this();
    EventTapClient client;
    client.holdInput = [self] {
        // The coroutine gets its own shared_ptr, so the fake outlives every suspension at a gate.
        return holdInput(self);
    };
    client.startBlocking = [self] {
        return startBlocking(self);
    };
    client.stopBlocking = [self] {
        return stopBlocking(self);
    };
    client.isBlocking = [self] {
        return self->blocking;
    };
    client.isTapEnabled = [self] {
        return self->tapEnabled;
    };
    client.permissionStatus = [self] {
        return self->permission;
    };
    client.requestPermission = [self] {
        ++self->requestPermissionCalls;
    };
    client.emergencyHotkeyStream = [self] {
        return replaceStream(self->emergencySink_);
    };
    client.unlockRequestStream = [self] {
        return replaceStream(self->unlockRequestSink_);
    };
    client.updateEmergencyConfig = [self](EmergencyHotkeyConfig config) {
        ++self->updateEmergencyConfigCalls;
        self->emergencyConfig = config;
    };
    client.setOverlayVisible = [self](bool visible) {
        self->overlayVisible = visible;
    };
    return client;
}

Task<Result<void, EventTapError>> FakeEventTap::holdInput(std::shared_ptr<FakeEventTap> self) {
    ++self->holdInputCalls;
    // The call is counted even when it fails, and a scripted failure takes precedence over the
    // permission check.
    if (auto error = self->holdInputFailure.take()) {
        co_return Result<void, EventTapError>::failure(*error);
    }
    if (self->permission != PermissionStatus::authorized) {
        co_return Result<void, EventTapError>::failure(EventTapError{EventTapError::Kind::permissionDenied});
    }
    self->holding = true;
    co_return Result<void, EventTapError>::success();
}

Task<Result<void, EventTapError>> FakeEventTap::startBlocking(std::shared_ptr<FakeEventTap> self) {
    ++self->startBlockingCalls;
    // The call is counted before the gate, so while the gate is held a test sees the call but no
    // state change.
    co_await self->startBlockingGate.pass();
    // When already blocking, the call succeeds at once, without consulting the failure switch or
    // the permission.
    if (self->blocking) {
        co_return Result<void, EventTapError>::success();
    }
    if (auto error = self->startBlockingFailure.take()) {
        co_return Result<void, EventTapError>::failure(*error);
    }
    if (self->permission != PermissionStatus::authorized) {
        co_return Result<void, EventTapError>::failure(EventTapError{EventTapError::Kind::permissionDenied});
    }
    // A successful start also sets holding, as holdInput would.
    self->holding = true;
    self->blocking = true;
    self->tapEnabled = true;
    co_return Result<void, EventTapError>::success();
}

Task<Result<void, EventTapError>> FakeEventTap::stopBlocking(std::shared_ptr<FakeEventTap> self) {
    ++self->stopBlockingCalls;
    co_await self->stopBlockingGate.pass();
    // holding is cleared on every stop, while tapEnabled and overlayVisible are reset only when
    // blocking was on.
    self->holding = false;
    if (self->blocking) {
        self->blocking = false;
        self->tapEnabled = false;
        self->overlayVisible = false;
    }
    co_return Result<void, EventTapError>::success();
}

// The old sink is finished before being replaced, so the consumer of the previous stream sees it
// end and later emits reach only the new one.
AsyncStream<Unit> FakeEventTap::replaceStream(AsyncStream<Unit>::Continuation& sink) {
    auto made = AsyncStream<Unit>::make();
    sink.finish();
    sink = made.second;
    return std::move(made.first);
}

}  // namespace lumenvale
