/*
 * Adapts the shared managers to the client structures the rest of the program reads through
 * DependencyValues. Each client member is a lambda that forwards to its manager through a captured
 * raw pointer, so the manager must outlive every copy of the client, as the process-long shared
 * instances do. registerLiveInputClients installs factories that build these clients from the
 * shared managers.
 */
#include "Platform/X11/LiveInputClients.h"

#include "Platform/X11/CarbonHotkeyManager.h"
#include "Platform/X11/EventTapManager.h"
#include "Platform/X11/X11Session.h"
#include "Runtime/DependencyValues.h"

namespace lumenvale {
namespace {

// A coroutine of its own, with the manager as a parameter: nothing it needs lives in a lambda object.
Task<Result<void, EventTapError>> stopBlocking(EventTapManager* manager) {
    // Runs synchronously; the task only carries a result that is already there, always success.
    manager->stopBlocking();
    co_return Result<void, EventTapError>::success();
}

bool sessionCanBeProtected() {
    return thisSessionCanBeProtected();
}

}  // namespace

EventTapClient liveEventTapClient(EventTapManager& manager) {
    // A plain pointer keeps the lambdas copyable; nothing owns the manager through them.
    EventTapManager* m = &manager;
    EventTapClient client;
    client.holdInput = [m] {
        return m->holdInput();
    };
    client.startBlocking = [m] {
        return m->startBlocking();
    };
    // The manager's stopBlocking returns nothing, so it is wrapped to give the Task the client
    // expects.
    client.stopBlocking = [m] {
        return stopBlocking(m);
    };
    client.isBlocking = [m] {
        return m->isBlocking();
    };
    client.isTapEnabled = [m] {
        return m->isTapEnabled();
    };
    client.permissionStatus = [m] {
        return m->permissionStatus();
    };
    client.requestPermission = [m] {
        m->requestPermission();
    };
    client.emergencyHotkeyStream = [m] {
        return m->makeStream(EventTapManager::StreamKind::emergency);
    };
    client.unlockRequestStream = [m] {
        return m->makeStream(EventTapManager::StreamKind::unlockRequest);
    };
    client.updateEmergencyConfig = [m](EmergencyHotkeyConfig config) {
        m->updateEmergencyConfig(config);
    };
    client.setOverlayVisible = [m](bool visible) {
        m->setOverlayVisible(visible);
    };
    return client;
}

HotkeyClient liveHotkeyClient(CarbonHotkeyManager& manager) {
    CarbonHotkeyManager* m = &manager;
    return HotkeyClient{
        [m](std::function<void()> callback) { m->registerLockHotkey(std::move(callback)); },
        [m] { m->unregisterAllHotkeys(); },
    };
}

InputCaptureClient liveInputCaptureClient() {
    // The same session check answers both first members; the last asks the shared manager, whose
    // keymap query goes to the server on every call.
    return InputCaptureClient{sessionCanBeProtected, sessionCanBeProtected, [] {
                                  return EventTapManager::shared().keyboardCanBreakGrabs();
                              }};
}

void registerLiveInputClients() {
    // Each factory calls shared() only when the value is first read, which is when the manager is
    // created.
    DependencyValues::registerLiveValue<EventTapClientKey>(
        [] { return liveEventTapClient(EventTapManager::shared()); });
    DependencyValues::registerLiveValue<HotkeyClientKey>(
        [] { return liveHotkeyClient(CarbonHotkeyManager::shared()); });
    DependencyValues::registerLiveValue<InputCaptureClientKey>([] { return liveInputCaptureClient(); });
}

}  // namespace lumenvale
