#pragma once

#include <xcb/xcb.h>

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Clients/KeyRepeatDetector.h"
#include "Platform/X11/XkbKeyboard.h"
#include "Runtime/ObserverToken.h"

namespace lumenvale {

class X11InputConnection;

// The global lock hotkey, Control+Option+Command+L (Ctrl+Alt+Super+L): a passive key grab on the root
// window, so that the press reaches us whichever window has the focus. The key is the one at the L position
// whatever the layout (X11KeyPositions.h). The grab is registered once per state of Caps Lock and Num Lock,
// which X counts as modifiers, and registered again when the keyboard or its map changes. It lives on the
// input connection, where the lock's grabs are taken: while the hotkey is held its passive grab is ours, and
// the lock turns it into its active grab without letting go of the keyboard. Confined to the main thread;
// calls from other threads are posted there. The callback always runs on the main thread, after the key
// event.
class CarbonHotkeyManager {
public:
    static constexpr std::int64_t kLockKeyCode = 37;  // the L key
    static constexpr std::uint16_t kLockModifiers =
        XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;  // Control, Option (Alt), Command (Super)
    static constexpr std::uint32_t kLockHotkeyID = 1;
    // "LMVL", first character in the most significant byte.
    static constexpr std::uint32_t kHotkeySignature = 0x4C4D564C;
    // Logged as the status when there is no X display to register with.
    static constexpr int kNoDisplayStatus = -1;

    // On the process's input connection unless another is given.
    explicit CarbonHotkeyManager(std::shared_ptr<X11InputConnection> input = nullptr);
    ~CarbonHotkeyManager();
    CarbonHotkeyManager(const CarbonHotkeyManager&) = delete;
    CarbonHotkeyManager& operator=(const CarbonHotkeyManager&) = delete;

    // Created on first use, on the main thread; kept until the process ends.
    static CarbonHotkeyManager& shared();

    // Replaces any earlier registration. A refusal (another client grabs the same combination) only writes
    // an ERROR line; the callback is then never called.
    void registerLockHotkey(std::function<void()> callback);
    void unregisterAllHotkeys();
    bool isLockHotkeyRegistered() const { return !lockKeycodes_.empty(); }

private:
    // The input connection's events; true consumes the event.
    bool onInputEvent(const xcb_generic_event_t* event);
    bool onMainThread() const;
    void installEventHandler();
    void removeEventHandler();
    // Grabs the lock keys, all or nothing; logs a refusal.
    void grabLockKeys();
    void ungrabLockKeys();
    bool isLockKeycode(xcb_keycode_t keycode) const;
    // The input connection died and another took its place: the key grabs are made again there.
    void onInputConnectionReplaced(xcb_connection_t* previous);

    std::shared_ptr<X11InputConnection> input_;
    xcb_connection_t* connection_;
    xcb_window_t root_;
    std::unique_ptr<QObject> context_;
    XkbKeyboard xkb_;
    ObserverToken handler_;
    ObserverToken replaced_;
    bool regrabQueued_ = false;
    std::vector<xcb_keycode_t> lockKeycodes_;  // grabbed, for every Lock/Num Lock variant
    std::function<void()> lockCallback_;
    KeyRepeatDetector repeats_;
};

}  // namespace lumenvale
