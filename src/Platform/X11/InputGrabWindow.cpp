/*
 * Creates and owns a hidden input-only window on the connection it is given, and holds the
 * keyboard and pointer grabs on it. Construction creates and maps the window; grab() maps it again
 * and takes both grabs, recording which succeeded and the sequence of the request; ungrab()
 * releases them and waits for the server; abandon() and windowDestroyed() drop the window without
 * releasing anything. When creation fails, window_ stays XCB_WINDOW_NONE, so every operation
 * returns at once or answers failed.
 */
#include "Platform/X11/InputGrabWindow.h"

#include <cstdlib>
#include <memory>
#include <utility>

#include "Platform/X11/X11Connection.h"

namespace lumenvale {
namespace {

// Maps the server's grab status byte to GrabStatus; any value outside the five known ones becomes
// failed.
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

// Lets unique_ptr release xcb replies and errors, which xcb allocates with malloc.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

}  // namespace

InputGrabWindow::InputGrabWindow(xcb_connection_t* connection) : connection_(connection) {
    const xcb_window_t root = rootWindowOf(connection_);
    // Without a root window the object stays invalid, and grab() answers failed.
    if (root == XCB_WINDOW_NONE) {
        return;
    }
    const xcb_window_t window = xcb_generate_id(connection_);
    // The focus and crossing events of this window tell us when a grab is taken away; StructureNotify tells
    // us when someone unmaps or destroys it.
    const std::uint32_t values[] = {
        1,  // override-redirect
        XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW |
            XCB_EVENT_MASK_STRUCTURE_NOTIFY,
    };
    // Checked, so that a failed creation is seen here rather than later as an asynchronous error.
    const xcb_void_cookie_t created = xcb_create_window_checked(
        connection_, XCB_COPY_FROM_PARENT, window, root, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    // On any error window_ is never set, and the generated id goes unused.
    if (std::unique_ptr<xcb_generic_error_t, FreeDeleter> error{xcb_request_check(connection_, created)}) {
        return;
    }
    window_ = window;
    xcb_map_window(connection_, window_);
    xcb_flush(connection_);
}

InputGrabWindow::~InputGrabWindow() {
    if (!isValid()) {
        return;
    }
    // The grabs are released before the window is destroyed, with ungrab's round trip.
    ungrab();
    xcb_destroy_window(connection_, window_);
    xcb_flush(connection_);
}

GrabStatus InputGrabWindow::grab() {
    if (!isValid()) {
        return GrabStatus::failed;
    }
    // Another client may have destroyed the window behind our back; the errors then say so here, instead of
    // reaching Qt's error log.
    xcb_discard_reply(connection_, xcb_map_window_checked(connection_, window_).sequence);
    // Both grab requests go out before either reply is read, so the two share a single wait.
    const xcb_grab_keyboard_cookie_t keyboard = xcb_grab_keyboard(connection_, 0, window_, XCB_CURRENT_TIME,
                                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    const xcb_grab_pointer_cookie_t pointer = xcb_grab_pointer(
        connection_, 0, window_,
        XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION,
        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_WINDOW_NONE, XCB_CURSOR_NONE, XCB_CURRENT_TIME);
    // Kept to 16 bits, the width of the sequence field in events, for predatesLastGrab; the
    // keyboard request is the earlier of the two.
    lastGrabSequence_ = static_cast<std::uint16_t>(keyboard.sequence);

    xcb_generic_error_t* error = nullptr;
    std::unique_ptr<xcb_grab_keyboard_reply_t, FreeDeleter> keyboardReply{
        xcb_grab_keyboard_reply(connection_, keyboard, &error)};
    // The keyboard's error is freed and the variable cleared, so the pointer reply starts from
    // null.
    std::free(std::exchange(error, nullptr));
    std::unique_ptr<xcb_grab_pointer_reply_t, FreeDeleter> pointerReply{
        xcb_grab_pointer_reply(connection_, pointer, &error)};
    std::free(error);
    const GrabStatus keyboardStatus = keyboardReply ? statusOf(keyboardReply->status) : GrabStatus::failed;
    const GrabStatus pointerStatus = pointerReply ? statusOf(pointerReply->status) : GrabStatus::failed;
    keyboardHeld_ = keyboardStatus == GrabStatus::success;
    pointerHeld_ = pointerStatus == GrabStatus::success;
    // The keyboard's status wins when it failed, else the pointer's: keyboard alreadyGrabbed with
    // pointer success answers alreadyGrabbed while pointerHeld_ stays true.
    return keyboardStatus != GrabStatus::success ? keyboardStatus : pointerStatus;
}

void InputGrabWindow::ungrab() {
    if (!isValid()) {
        return;
    }
    xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
    xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
    // A round trip: once we return, the server has released the grabs, so input is free for everyone.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    keyboardHeld_ = false;
    pointerHeld_ = false;
}

void InputGrabWindow::abandon() {
    if (!isValid()) {
        return;
    }
    // Errors from the destroy, such as for a window already gone, are discarded instead of
    // reported.
    xcb_discard_reply(connection_, xcb_destroy_window_checked(connection_, window_).sequence);
    xcb_flush(connection_);
    // Clears the held flags without ungrabbing, since the grabs now belong to another window.
    windowDestroyed();
}

bool InputGrabWindow::isViewableOnRoot() const {
    if (!isValid()) {
        return false;
    }
    const xcb_get_window_attributes_cookie_t attributesCookie =
        xcb_get_window_attributes(connection_, window_);
    // Both requests go out before either reply is awaited.
    const xcb_query_tree_cookie_t treeCookie = xcb_query_tree(connection_, window_);
    xcb_generic_error_t* error = nullptr;
    std::unique_ptr<xcb_get_window_attributes_reply_t, FreeDeleter> attributes{
        xcb_get_window_attributes_reply(connection_, attributesCookie, &error)};
    std::free(error);
    error = nullptr;
    std::unique_ptr<xcb_query_tree_reply_t, FreeDeleter> tree{
        xcb_query_tree_reply(connection_, treeCookie, &error)};
    std::free(error);
    // A failed request gives no reply and answers false; a parent equal to the root means no other
    // client has reparented the window.
    return attributes && tree && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
           tree->parent == tree->root;
}

bool InputGrabWindow::predatesLastGrab(std::uint16_t sequence) const {
    // The difference is read as signed 16 bits so wraparound works: with the last grab at 2,
    // sequence 65535 gives 65533, read as -3, so it predates; sequence 5 gives 3 and the grab's
    // own sequence gives 0, neither earlier.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(sequence - lastGrabSequence_)) < 0;
}

}  // namespace lumenvale
