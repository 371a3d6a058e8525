#pragma once

#include <xcb/xcb.h>

#include <memory>

namespace lumenvale {

class X11InputConnection;

enum class GrabStatus { success, alreadyGrabbed, invalidTime, notViewable, frozen, failed };

// The active keyboard and pointer grabs of the lock, held on the root window from the input connection.
// With owner_events false every key and pointer event of the display is reported to that connection and
// to no other client. The root is never unmapped, reparented or destroyed, so no window operation of
// another client ends them; the server itself can (the keyboard's grab-breaking keys), and says so in the
// focus and crossing events it then sends to the root, which the connection watches while it holds them.
// Destroying this object releases both grabs.
class RootInputGrab {
public:
    explicit RootInputGrab(std::shared_ptr<X11InputConnection> input);
    ~RootInputGrab();
    RootInputGrab(const RootInputGrab&) = delete;
    RootInputGrab& operator=(const RootInputGrab&) = delete;

    bool isValid() const;

    // Takes both grabs (taking again one we hold is harmless and silent). Keeps whatever it gets; answers
    // success only when both are held.
    GrabStatus grab();
    void ungrab();

    // Whether the event says that the server took a grab away (NotifyUngrab on the root).
    bool isGrabBroken(const xcb_generic_event_t* event) const;
    // The input connection was replaced: the grabs held on `previous`, when it is still open, are released
    // there, and none is held on the new one yet.
    void connectionReplaced(xcb_connection_t* previous);

    bool keyboardHeld() const { return keyboardHeld_; }
    bool pointerHeld() const { return pointerHeld_; }
    bool held() const { return keyboardHeld_ && pointerHeld_; }
    // What the server answered to the last attempt.
    GrabStatus keyboardStatus() const { return keyboardStatus_; }
    GrabStatus pointerStatus() const { return pointerStatus_; }

private:
    void watchRoot(bool watch);

    std::shared_ptr<X11InputConnection> input_;
    bool keyboardHeld_ = false;
    bool pointerHeld_ = false;
    bool watching_ = false;
    GrabStatus keyboardStatus_ = GrabStatus::failed;
    GrabStatus pointerStatus_ = GrabStatus::failed;
};

}  // namespace lumenvale
