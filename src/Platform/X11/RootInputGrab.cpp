/*
 * Takes and releases the lock's active keyboard and pointer grabs on the root window over the
 * input connection. It also selects, on that root, the focus and crossing events through which the
 * server reports a grab it ended. grab() selects those events before sending both grab requests,
 * then waits for both replies and records each status. The flags keyboardHeld_, pointerHeld_ and
 * watching_ record what is held on the current connection: ungrab() and connectionReplaced() act
 * only on what they mark, and connectionReplaced() clears them when the connection changes.
 */
#include "Platform/X11/RootInputGrab.h"

#include <cstdlib>
#include <memory>
#include <utility>

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11InputConnection.h"

namespace lumenvale {
namespace {

// Any status code other than the five known ones becomes failed.
GrabStatus statusOf(std::uint8_t status) {
    switch (status) {
        case XCB_GRAB_STATUS_SUCCESS:
            return GrabStatus::success;
        case XCB_GRAB_STATUS_ALREADY_GRABBED:
            return GrabStatus::alreadyGrabbed;
        case XCB_GRAB_STATUS_INVALID_TIME:
            return GrabStatus::invalidTime;
        case XCB_GRAB_STATUS_NOT_VIEWABLE:
            return GrabStatus::notViewable;
        case XCB_GRAB_STATUS_FROZEN:
            return GrabStatus::frozen;
        default:
            return GrabStatus::failed;
    }
}

// xcb replies are allocated with malloc, so unique_ptr must release them with free.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// A grab the server ends shows only in these: the keyboard's focus events and the pointer's crossing events
// with the mode NotifyUngrab, reported to the root that held them. What else the connection selected on the
// root stays (on Qt's connection, what Qt selected).
void selectGrabBreaks(xcb_connection_t* connection, xcb_window_t root, bool select) {
    constexpr std::uint32_t kBreaks =
        XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW;
    // XCB_CW_EVENT_MASK replaces this connection's whole mask on the root, so the current one
    // (your_event_mask) is read first. If the reply fails, selected is 0: selecting then sets only
    // kBreaks, and deselecting clears the whole mask.
    std::unique_ptr<xcb_get_window_attributes_reply_t, FreeDeleter> attributes{
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, root), nullptr)};
    const std::uint32_t selected = attributes ? attributes->your_event_mask : 0;
    // Example: with selected = STRUCTURE_NOTIFY, selecting gives STRUCTURE_NOTIFY plus the three
    // break bits, and deselecting gives STRUCTURE_NOTIFY again.
    const std::uint32_t mask = select ? selected | kBreaks : selected & ~kBreaks;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
}

}  // namespace

RootInputGrab::RootInputGrab(std::shared_ptr<X11InputConnection> input) : input_(std::move(input)) {}

RootInputGrab::~RootInputGrab() {
    ungrab();
}

bool RootInputGrab::isValid() const {
    return input_ && input_->isValid();
}

GrabStatus RootInputGrab::grab() {
    // Without a connection nothing is sent, and the stored statuses keep the values of the last
    // attempt.
    if (!isValid()) {
        return GrabStatus::failed;
    }
    // Watched before it is taken: no break of it can come unseen.
    watchRoot(true);
    xcb_connection_t* connection = input_->connection();
    const xcb_window_t root = input_->root();
    // Both requests go out before either reply is awaited, so one round trip serves both.
    // owner_events is 0, and the async modes keep events flowing instead of freezing them.
    const xcb_grab_keyboard_cookie_t keyboard =
        xcb_grab_keyboard(connection, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    const xcb_grab_pointer_cookie_t pointer = xcb_grab_pointer(
        connection, 0, root,
        XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION,
        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_WINDOW_NONE, XCB_CURSOR_NONE, XCB_CURRENT_TIME);

    xcb_generic_error_t* error = nullptr;
    // A failed request gives a null reply, which becomes failed below. std::exchange frees the
    // first error and resets it, so the pointer's call starts from null.
    std::unique_ptr<xcb_grab_keyboard_reply_t, FreeDeleter> keyboardReply{
        xcb_grab_keyboard_reply(connection, keyboard, &error)};
    std::free(std::exchange(error, nullptr));
    std::unique_ptr<xcb_grab_pointer_reply_t, FreeDeleter> pointerReply{
        xcb_grab_pointer_reply(connection, pointer, &error)};
    std::free(error);
    // The replies may have brought events along.
    input_->dispatchSoon();
    keyboardStatus_ = keyboardReply ? statusOf(keyboardReply->status) : GrabStatus::failed;
    pointerStatus_ = pointerReply ? statusOf(pointerReply->status) : GrabStatus::failed;
    // Each flag follows its own status. If the keyboard succeeds and the pointer answers
    // alreadyGrabbed, keyboardHeld_ stays true, and ungrab() later releases it.
    keyboardHeld_ = keyboardStatus_ == GrabStatus::success;
    pointerHeld_ = pointerStatus_ == GrabStatus::success;
    // The keyboard's failure wins. Keyboard alreadyGrabbed with pointer success gives
    // alreadyGrabbed; keyboard success with pointer frozen gives frozen; only both succeeding
    // gives success.
    return keyboardStatus_ != GrabStatus::success ? keyboardStatus_ : pointerStatus_;
}

void RootInputGrab::ungrab() {
    // The selection is dropped even when nothing is held, undoing the watch that grab() set before
    // a failed attempt.
    watchRoot(false);
    if (!isValid() || (!keyboardHeld_ && !pointerHeld_)) {
        keyboardHeld_ = pointerHeld_ = false;
        return;
    }
    xcb_connection_t* connection = input_->connection();
    // Both are released even when only one is held; the server ignores releasing a grab this
    // client does not hold.
    xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
    xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
    // A round trip: once we return, the server has released the grabs, so input is free for everyone.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    input_->dispatchSoon();
    keyboardHeld_ = false;
    pointerHeld_ = false;
}

bool RootInputGrab::isGrabBroken(const xcb_generic_event_t* event) const {
    if ((event->response_type & 0x80) != 0) {
        return false;  // made up by another client
    }
    // With the SendEvent bit cleared, the rest is the event code.
    switch (event->response_type & 0x7f) {
        case XCB_FOCUS_IN:
        case XCB_FOCUS_OUT: {
            // Focus-out events share the focus-in layout, and leave events share the enter layout,
            // so one cast serves each pair.
            const auto* focus = reinterpret_cast<const xcb_focus_in_event_t*>(event);
            // Ordinary focus moves, and NotifyUngrab reported to other windows, do not count.
            return focus->mode == XCB_NOTIFY_MODE_UNGRAB && focus->event == input_->root();
        }
        case XCB_ENTER_NOTIFY:
        case XCB_LEAVE_NOTIFY: {
            const auto* crossing = reinterpret_cast<const xcb_enter_notify_event_t*>(event);
            return crossing->mode == XCB_NOTIFY_MODE_UNGRAB && crossing->event == input_->root();
        }
        default:
            return false;
    }
}

void RootInputGrab::connectionReplaced(xcb_connection_t* previous) {
    if (previous && (keyboardHeld_ || pointerHeld_)) {
        xcb_ungrab_keyboard(previous, XCB_CURRENT_TIME);
        xcb_ungrab_pointer(previous, XCB_CURRENT_TIME);
    }
    if (previous && watching_) {
        // The root is taken from previous itself, so the events are deselected on the connection
        // that selected them.
        selectGrabBreaks(previous, rootWindowOf(previous), false);
    }
    if (previous) {
        // A round trip on previous makes the server handle the releases and the deselection before
        // this returns.
        std::free(xcb_get_input_focus_reply(previous, xcb_get_input_focus(previous), nullptr));
    }
    // Cleared even with no previous connection, since nothing is held or selected on the new one
    // yet.
    keyboardHeld_ = pointerHeld_ = false;
    watching_ = false;
}

void RootInputGrab::watchRoot(bool watch) {
    // Only a change is sent: a repeated call sends nothing. Without a valid connection, watching_
    // keeps its value.
    if (watch != watching_ && isValid()) {
        watching_ = watch;
        selectGrabBreaks(input_->connection(), input_->root(), watch);
    }
}

}  // namespace lumenvale
