#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Clients/EventTapClient.h"
#include "Clients/EventTapDecision.h"
#include "Clients/KeyRepeatDetector.h"
#include "Platform/X11/LockInputSink.h"
#include "Platform/X11/RootInputGrab.h"
#include "Platform/X11/XkbKeyTranslator.h"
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
class X11InputConnection;

// Blocks keyboard and pointer input while the screen is locked, with active grabs on the root window held
// from an X connection of its own, and decides per event what still reaches the lock's own surfaces: the
// overlay's clicks and keys, the press that completes the emergency hotkey, and everything while the
// system's lock screen is up (then the grabs are released). What passes is handed to the lock's surfaces
// directly (LockInputDelivery), whatever the X focus; on Qt's own connection, input events and made-up
// events reach none of our windows while input is held.
//
// Confined to the main thread: the events of both connections, logind and screen-saver signals and every
// operation run there. Operations called from another thread are posted to the main thread (isBlocking
// only reads).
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
        // The connection the grabs are held from; the process's input connection when none is given.
        std::shared_ptr<X11InputConnection> input;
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

    // Takes the grabs ahead of startBlocking, as soon as a lock is decided, retrying while another client
    // holds them (as startBlocking does): no window of the lock maps before they are held. Fails, with a log
    // line naming the grab, when they cannot be had. Events are decided as while blocking from now on.
    Task<Result<void, EventTapError>> holdInput();
    // The same without waiting: answers whether both are held now, and goes on trying when they are not.
    bool holdInputNow();
    // Runs `held` once both grabs are held: at once when they are, else when they are taken; never when
    // the hold is given up first.
    void whenInputHeld(std::function<void()> held);
    // Gives the grabs up again unless blocking has started meanwhile.
    void releaseHeldInput();
    bool isHoldingInput() const { return holding_; }

    // Where the input that passes goes; nothing passes without one.
    void setInputSink(std::shared_ptr<LockInputSink> sink) { sink_ = std::move(sink); }

    AsyncStream<Unit> makeStream(StreamKind kind);
    void updateEmergencyConfig(const EmergencyHotkeyConfig& config);

    // Written by the overlay manager as it shows, re-creates and closes its windows.
    void setOverlayVisible(bool visible);
    void setOverlayScreenCount(int count);
    bool isOverlayVisible() const { return fields_.isOverlayVisible; }
    int overlayScreenCount() const { return fields_.overlayScreenCount; }

    bool isSystemLockUIActive() const { return fields_.isSystemLockUIActive; }
    // Hears every change of isSystemLockUIActive (one listener; none to stop).
    void onSystemLockUIChanged(std::function<void(bool active)> handler) {
        systemLockUIChanged_ = std::move(handler);
    }
    const EmergencyHotkeyCounter& emergency() const { return fields_.emergency; }

    // The native event filter of Qt's connection; true swallows the event.
    bool handleNativeEvent(void* message);

private:
    class Filter;

    bool onMainThread() const;
    void onMain(std::function<void()> work);

    // The events of the input connection; true consumes the event.
    bool onInputEvent(const xcb_generic_event_t* event);
    // The server took our grabs away (the keyboard's grab-breaking keys): taken back at once.
    void onGrabsBroken();
    // The input connection died and another took its place: the grabs first, then the keyboard's state.
    void onInputConnectionReplaced(xcb_connection_t* previous);
    void onGrabbedKey(const xcb_key_press_event_t& event, bool press);
    void onGrabbedPointer(const xcb_button_press_event_t& event, std::uint8_t type);
    // Decides an input event; answers whether it passes to the lock's surfaces.
    bool decide(const TapEvent& tap);
    // Whether a client message is part of a drag and drop (XDND) between clients.
    bool isDragAndDrop(const xcb_client_message_event_t& message);
    // The X focus left one of our windows while input is held: give it back to the key window soon.
    void keepFocusSoon();
    std::optional<EventTapError> refusal() const;
    void beginHolding();
    // Takes both grabs; on success runs what waits for them.
    GrabStatus takeGrabs();
    // Takes both grabs, retrying while another client holds them; gives up what it got when they cannot be
    // had, and says which failed.
    Task<std::optional<EventTapError>> takeGrabsPatiently(std::uint64_t generation);
    EventTapError reportGrabFailure() const;
    void retakeGrabs();
    void forgetPress();
    void keepGrabbing();
    // Both answer whether they ended holding the grabs (spawned tasks carry a value).
    Task<bool> keepGrabbingTask(std::uint64_t generation);
    Task<bool> recreateAfterWakeTask(std::uint64_t generation);
    Task<bool> detectSystemLockUI();
    void refreshSystemLockUIState(const char* reason);
    void applySystemLockUI(bool active);
    void setSystemLockUIActive(bool active);
    void startObservers();
    void stopObservers();
    void postEmergencyUnlock();
    void onKeymapChanged();
    std::uint32_t keysymOf(std::uint8_t keycode) const;

    Dependencies dependencies_;
    std::shared_ptr<X11InputConnection> input_;
    std::unique_ptr<QObject> context_;  // queued work and signal connections die with the manager
    std::unique_ptr<Filter> filter_;
    std::unique_ptr<xcb_key_symbols_t, void (*)(xcb_key_symbols_t*)> keysyms_;
    XkbKeyboard xkb_;
    XkbKeyTranslator translator_;
    std::shared_ptr<LockInputSink> sink_;
    RootInputGrab grab_;
    std::uint8_t xinputOpcode_ = 0;
    std::vector<xcb_atom_t> dragAndDropAtoms_;
    ObserverToken inputHandler_;
    ObserverToken inputReplaced_;
    std::optional<Instant> lastGrabBreakLogged_;

    std::atomic<bool> active_{false};
    bool holding_ = false;          // the grabs are wanted: held early for a lock screen, or blocking
    std::uint64_t generation_ = 0;  // advances at every start and stop; stale tasks check it
    bool keymapCheckQueued_ = false;
    bool focusCheckQueued_ = false;
    std::vector<std::function<void()>> inputHeldWaiters_;
    std::function<void(bool)> systemLockUIChanged_;
    bool grabBreakingKeysReported_ = false;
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
