#pragma once

#include <xcb/xcb.h>

#include <cstdint>

namespace lumenvale {

enum class GrabStatus { success, alreadyGrabbed, invalidTime, notViewable, frozen, failed };

// Our own input window and the active keyboard and pointer grabs held on it. The window is InputOnly,
// override-redirect, 1×1 and off screen: never seen, it only anchors the grabs, so overlay windows may come
// and go underneath without the grabs moving. With owner_events false every key and pointer event of the
// display is reported to this window and to no other client. Destroying this object releases both grabs and
// the window.
class InputGrabWindow {
public:
    explicit InputGrabWindow(xcb_connection_t* connection);
    ~InputGrabWindow();
    InputGrabWindow(const InputGrabWindow&) = delete;
    InputGrabWindow& operator=(const InputGrabWindow&) = delete;

    bool isValid() const { return window_ != XCB_WINDOW_NONE; }
    xcb_window_t window() const { return window_; }

    // Maps the window and takes both grabs (re-taking a grab we hold is harmless and silent). Keeps whatever
    // it gets; answers success only when both are held.
    GrabStatus grab();
    void ungrab();

    bool keyboardHeld() const { return keyboardHeld_; }
    bool pointerHeld() const { return pointerHeld_; }
    bool held() const { return keyboardHeld_ && pointerHeld_; }
    void keyboardLost() { keyboardHeld_ = false; }
    void pointerLost() { pointerHeld_ = false; }
    // Destroys the window without releasing the grabs: they have moved to another window of ours.
    void abandon();
    // Someone destroyed the window: nothing is held and nothing is left to release.
    void windowDestroyed() {
        window_ = XCB_WINDOW_NONE;
        keyboardHeld_ = pointerHeld_ = false;
    }

    // Asks the server whether the window still exists, is a child of the root and is viewable: what a grab
    // needs, and what no event another client can make up may tell us otherwise.
    bool isViewableOnRoot() const;

    // Whether an event carrying this sequence number was generated before our latest grab request, so that
    // the focus and crossing events of an earlier release are not taken for a fresh loss.
    bool predatesLastGrab(std::uint16_t sequence) const;

private:
    xcb_connection_t* connection_;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    bool keyboardHeld_ = false;
    bool pointerHeld_ = false;
    std::uint16_t lastGrabSequence_ = 0;
};

}  // namespace lumenvale
