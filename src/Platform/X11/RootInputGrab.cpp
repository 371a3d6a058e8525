#include "Platform/X11/RootInputGrab.h"

#include <cstdlib>
#include <memory>
#include <utility>

#include "Platform/X11/X11InputConnection.h"

namespace lumenvale {
namespace {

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

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

}  // namespace

RootInputGrab::RootInputGrab(std::shared_ptr<X11InputConnection> input) : input_(std::move(input)) {}

RootInputGrab::~RootInputGrab() {
    ungrab();
}

bool RootInputGrab::isValid() const {
    return input_ && input_->isValid();
}

GrabStatus RootInputGrab::grab() {
    if (!isValid()) {
        return GrabStatus::failed;
    }
    xcb_connection_t* connection = input_->connection();
    const xcb_window_t root = input_->root();
    const xcb_grab_keyboard_cookie_t keyboard =
        xcb_grab_keyboard(connection, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    const xcb_grab_pointer_cookie_t pointer = xcb_grab_pointer(
        connection, 0, root,
        XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION,
        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_WINDOW_NONE, XCB_CURSOR_NONE, XCB_CURRENT_TIME);

    xcb_generic_error_t* error = nullptr;
    std::unique_ptr<xcb_grab_keyboard_reply_t, FreeDeleter> keyboardReply{
        xcb_grab_keyboard_reply(connection, keyboard, &error)};
    std::free(std::exchange(error, nullptr));
    std::unique_ptr<xcb_grab_pointer_reply_t, FreeDeleter> pointerReply{
        xcb_grab_pointer_reply(connection, pointer, &error)};
    std::free(error);
    // The replies may have brought events along.
    input_->dispatchSoon();
    const GrabStatus keyboardStatus = keyboardReply ? statusOf(keyboardReply->status) : GrabStatus::failed;
    const GrabStatus pointerStatus = pointerReply ? statusOf(pointerReply->status) : GrabStatus::failed;
    keyboardHeld_ = keyboardStatus == GrabStatus::success;
    pointerHeld_ = pointerStatus == GrabStatus::success;
    return keyboardStatus != GrabStatus::success ? keyboardStatus : pointerStatus;
}

void RootInputGrab::ungrab() {
    if (!isValid() || (!keyboardHeld_ && !pointerHeld_)) {
        keyboardHeld_ = pointerHeld_ = false;
        return;
    }
    xcb_connection_t* connection = input_->connection();
    xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
    xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
    // A round trip: once we return, the server has released the grabs, so input is free for everyone.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    input_->dispatchSoon();
    keyboardHeld_ = false;
    pointerHeld_ = false;
}

}  // namespace lumenvale
