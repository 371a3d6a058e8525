#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Clients/EventTapClient.h"
#include "Clients/EventTapDecision.h"
#include "Clients/KeyRepeatDetector.h"
#include "Platform/X11/InputGrabWindow.h"
#include "Platform/X11/XkbKeyboard.h"
#include "Runtime/AsyncStream.h"
#include "Runtime/Clock.h"
#include "Runtime/MainExecutor.h"
#include "Runtime/NotificationCenter.h"
#include "Runtime/ObserverToken.h"
#include "Runtime/Spawn.h"
#include "Services/AppNotifications.h"

namespace lumenvale {

class LogindClient;
class ScreenSaverWatcher;

// Blocks keyboard and pointer input while the screen is locked, with active grabs on an input window of its
// own, and decides per event (in a native event filter) what still reaches our own windows: the overlay's
// clicks and keys, the press that completes the emergency hotkey, and everything while the system's lock
// screen is up (then the grabs are released).
//
// Confined to the main thread: the event filter, logind and screen-saver signals and every operation run
// there. Operations called from another thread are posted to the main thread (isBlocking only reads).
class EventTapManager {
public:
    enum class StreamKind { emergency, unlockRequest };

    struct Dependencies {
        std::shared_ptr<MainExecutor> executor;             // runs the manager's own tasks
        std::shared_ptr<Clock> clock;                       // grab retries and press times
        std::shared_ptr<NotificationCenter> notifications;  // where the emergency unlock is posted
        LogindClient* logind = nullptr;                     // lock, unlock and wake signals; may be null
        ScreenSaverWatcher* screenSaver = nullptr;          // may be null
        std::function<bool()> canProtectSession;            // an X11 session that grabs protect
    };

    // The dependencies of the running application.
    static Dependencies liveDependencies();

    explicit EventTapManager(Dependencies dependencies);
    ~EventTapManager();
    EventTapManager(const EventTapManager&) = delete;
    EventTapManager& operator=(const EventTapManager&) = delete;

    // Created on first use, on the main thread, with the live dependencies; kept until the process ends.
    static EventTapManager& shared();

    Task<Result<void, EventTapError>> startBlocking();
    void stopBlocking();
    bool isBlocking() const { return active_.load(); }
    // Whether the grabs are held now (re-asserting them, which is silent while we hold them). While the
    // system's lock screen is up the grabs are released on purpose and this answers true.
    bool isTapEnabled();
    EventTapClient::PermissionStatus permissionStatus() const;
    // Whether the keyboard map has keys that make the server drop our grabs (asked of the server now).
    bool keyboardCanBreakGrabs() const { return !xkb_.grabBreakingKeys().empty(); }
    void requestPermission() {}

    AsyncStream<Unit> makeStream(StreamKind kind);
    void updateEmergencyConfig(const EmergencyHotkeyConfig& config);

    // Written by the overlay manager as it shows, re-creates and closes its windows.
    void setOverlayVisible(bool visible);
    void setOverlayScreenCount(int count);
    bool isOverlayVisible() const { return fields_.isOverlayVisible; }
    int overlayScreenCount() const { return fields_.overlayScreenCount; }

    bool isSystemLockUIActive() const { return fields_.isSystemLockUIActive; }
    const EmergencyHotkeyCounter& emergency() const { return fields_.emergency; }
    // Our input window while blocking (for tests and diagnostics).
    xcb_window_t inputWindow() const;

    // The native event filter's entry; true swallows the event.
    bool handleNativeEvent(void* message);

private:
    class Filter;

    bool onMainThread() const;
    void onMain(std::function<void()> work);

    bool onDeviceEvent(std::uint8_t type, void* event);
    bool onSyntheticWindowEvent(std::uint8_t type, void* event, xcb_window_t ours);
    // Asks the server whether the grabs are still ours (once, however often it is called before that runs)
    // and retakes them when they are not.
    void verifyGrabsSoon();
    void verifyGrabs();
    bool onGenericEvent(void* event);
    bool decide(const TapEvent& tap, bool rewrite, void* event, bool keyEvent, bool xi2);
    void onGrabLost(bool keyboard, bool pointer);
    void retakeGrabs();
    // Both grabs on our input window, or on a fresh one when ours can no longer hold them.
    GrabStatus takeGrabs();
    GrabStatus grabOnFreshWindow();
    void keepGrabbing();
    // Both answer whether they ended holding the grabs (spawned tasks carry a value).
    Task<bool> keepGrabbingTask(std::uint64_t generation);
    Task<bool> recreateAfterWakeTask(std::uint64_t generation);
    Task<bool> detectSystemLockUI();
    void refreshSystemLockUIState(const char* reason);
    void applySystemLockUI(bool active);
    void startObservers();
    void stopObservers();
    void postEmergencyUnlock();
    void onKeymapChanged();
    std::uint32_t keysymOf(std::uint8_t keycode) const;

    Dependencies dependencies_;
    xcb_connection_t* connection_;
    std::unique_ptr<QObject> context_;  // queued work and signal connections die with the manager
    std::unique_ptr<Filter> filter_;
    std::unique_ptr<xcb_key_symbols_t, void (*)(xcb_key_symbols_t*)> keysyms_;
    XkbKeyboard xkb_;
    std::uint8_t xinputOpcode_ = 0;

    std::atomic<bool> active_{false};
    std::uint64_t generation_ = 0;  // advances at every start and stop; stale tasks check it
    bool verifyQueued_ = false;
    bool keymapCheckQueued_ = false;
    bool grabBreakingKeysReported_ = false;
    std::optional<Instant> lastGrabLoss_;
    std::unique_ptr<InputGrabWindow> grab_;
    EventTapFields fields_;
    KeyRepeatDetector repeats_;
    std::optional<AsyncStream<Unit>::Continuation> emergencyContinuation_;
    std::optional<AsyncStream<Unit>::Continuation> unlockRequestContinuation_;
    ObserverToken wakeObserver_;
    std::vector<ObserverToken> systemLockUIObservers_;
    TaskHandle keepGrabbing_;
    TaskHandle refresh_;
    TaskHandle wake_;
};

}  // namespace lumenvale
