#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Features/Lock/LockOverlayContent.h"
#include "Features/Lock/ScreenSpanInfo.h"
#include "Models/CodableColor.h"
#include "Runtime/ObserverToken.h"

namespace lumenvale {

// A screen as the overlay manager sees it: a stable identity and its frame in global coordinates, y up.
struct OverlayScreen {
    std::uintptr_t id = 0;
    ScreenRect frame;

    bool operator==(const OverlayScreen&) const = default;
};

// One window on screen: an overlay or a plain cover. Destroying it drops its content first, then hides and
// closes it.
class OverlayWindow {
public:
    virtual ~OverlayWindow() = default;
    virtual ScreenRect frame() const = 0;
    // Shown above everything without taking the focus.
    virtual void orderFrontRegardless() = 0;
    // Shown above everything and given the keyboard focus.
    virtual void makeKeyAndOrderFront() = 0;
};

// Whether a window is made for a lock that has just been shown, or again for the same lock.
enum class OverlayCreation { firstOfLock, recreation };

// What an overlay's view needs of the manager that made its window.
class OverlayHost {
public:
    virtual ~OverlayHost() = default;
    virtual bool isBiometricAuthInFlight() const = 0;
    virtual void restoreFocus() = 0;
};

// The screens, windows, application and system events that the overlay manager works with. The live value
// is made of Qt windows on X11; the fake records every call.
class OverlayPlatform {
public:
    virtual ~OverlayPlatform() = default;

    // In the platform's order; the main screen is the one keyboard focus belongs on.
    virtual std::vector<OverlayScreen> screens() const = 0;
    virtual std::optional<std::uintptr_t> mainScreen() const = 0;

    virtual std::unique_ptr<OverlayWindow> makeOverlayWindow(const OverlayScreen& screen,
                                                             LockOverlayContent content,
                                                             OverlayCreation creation, OverlayHost& host) = 0;
    // A plain window over `screen` in the colour `content`'s overlay opens with, above everything, shown
    // as soon as it is ordered front: a lock puts one on every screen before it makes its overlays, so that
    // no screen waits for another's window to be made.
    virtual std::unique_ptr<OverlayWindow> makeOpeningCover(const OverlayScreen& screen,
                                                            const LockOverlayContent& content) = 0;
    // A window of plain colour over `area`, above everything, taking no input of its own.
    virtual std::unique_ptr<OverlayWindow> makeCoverWindow(const ScreenRect& area,
                                                           const CodableColor& color) = 0;

    // The parts of the display that no screen claims (a monitor taken away while the display kept its size,
    // the corner beside two monitors of different heights): nothing shows them now, but they must be covered
    // for when something does.
    virtual std::vector<ScreenRect> unclaimedAreas() const = 0;

    // Makes our application the one that receives keyboard input.
    virtual void activateApplication() = 0;

    // The input capture's view of the overlay.
    virtual void setOverlayVisible(bool visible) = 0;
    virtual void setOverlayScreenCount(int count) = 0;
    // Takes the keyboard and the pointer for a lock screen about to be shown, and runs `held` once both
    // are held (at once when they are): no window of a lock screen maps before. `releaseInput` gives them
    // up when the lock screen goes without the lock having started to block input, and drops a `held`
    // that still waits.
    virtual void holdInput(std::function<void()> held) = 0;
    virtual void releaseInput() = 0;

    // The machine woke from sleep; the system's own lock screen went away; the screen configuration changed.
    // Handlers run on the main thread.
    virtual ObserverToken observeWake(std::function<void()> handler) = 0;
    virtual ObserverToken observeSystemUnlock(std::function<void()> handler) = 0;
    virtual ObserverToken observeScreenChanges(std::function<void()> handler) = 0;
    // Another program destroyed one of the windows shown now.
    virtual ObserverToken observeWindowLoss(std::function<void(OverlayWindow& window)> handler) = 0;
};

}  // namespace lumenvale
