#pragma once

// Another local program of the same user, doing to the lock what the X protocol lets any client do: find
// the lock's windows, unmap, reparent, destroy or raise over them, steal the focus, take grabs, and type
// through XTEST. Each attacker has a connection of its own; a loop runs on a thread of its own, as a
// separate process would, while the test's event loop goes on.

#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace lumenvale::onx11 {

// X keycodes (evdev + 8) of the keys the attacks press, the same on every layout.
namespace keycode {
inline constexpr std::uint8_t a = 38;
inline constexpr std::uint8_t shift = 50;
inline constexpr std::uint8_t control = 37;
inline constexpr std::uint8_t alt = 64;
inline constexpr std::uint8_t super = 133;
inline constexpr std::uint8_t l = 46;
inline constexpr std::uint8_t enter = 36;
// With the keyboard option grab:break_actions, Ctrl+Alt+Keypad / ends every grab, Ctrl+Alt+Keypad * closes
// every grabbing client.
inline constexpr std::uint8_t keypadDivide = 106;
inline constexpr std::uint8_t keypadMultiply = 63;
}  // namespace keycode

// Active grabs another client takes on one of its windows (or the root); the status the server answers.
inline std::uint8_t grabKeyboardOn(xcb_connection_t* connection, xcb_window_t window) {
    auto* reply = xcb_grab_keyboard_reply(
        connection,
        xcb_grab_keyboard(connection, 0, window, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr);
    const std::uint8_t status = reply ? reply->status : 255;
    std::free(reply);
    return status;
}
inline std::uint8_t grabPointerOn(xcb_connection_t* connection, xcb_window_t window) {
    auto* reply = xcb_grab_pointer_reply(
        connection,
        xcb_grab_pointer(connection, 0, window, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC,
                         XCB_GRAB_MODE_ASYNC, XCB_WINDOW_NONE, XCB_CURSOR_NONE, XCB_CURRENT_TIME),
        nullptr);
    const std::uint8_t status = reply ? reply->status : 255;
    std::free(reply);
    return status;
}

inline xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    auto* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t value = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return value;
}

class X11Attacker {
public:
    X11Attacker() : connection_(xcb_connect(nullptr, nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~X11Attacker() {
        stop();
        xcb_disconnect(connection_);
    }
    X11Attacker(const X11Attacker&) = delete;
    X11Attacker& operator=(const X11Attacker&) = delete;

    xcb_connection_t* connection() const { return connection_; }
    xcb_window_t root() const { return root_; }

    void sync() const {
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

    // While the server is grabbed only this connection's requests are handled (the grab ends with the
    // connection at the latest); input typed meanwhile through XTEST is delivered at once all the same.
    void grabServer() {
        xcb_grab_server(connection_);
        sync();
    }
    void ungrabServer() {
        xcb_ungrab_server(connection_);
        sync();
    }

    xcb_window_t inputFocus() const {
        auto* reply = xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
        const xcb_window_t focus = reply ? reply->focus : XCB_WINDOW_NONE;
        std::free(reply);
        return focus;
    }

    // The top-level windows of process `pid` that are on screen (Qt names its windows' process).
    std::vector<xcb_window_t> windowsOf(std::int64_t pid) const {
        std::vector<xcb_window_t> result;
        const xcb_atom_t netWmPid = atom("_NET_WM_PID");
        auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
        if (!tree) {
            return result;
        }
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            auto* attributes = xcb_get_window_attributes_reply(
                connection_, xcb_get_window_attributes(connection_, children[i]), nullptr);
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            if (!viewable) {
                continue;
            }
            auto* property = xcb_get_property_reply(
                connection_, xcb_get_property(connection_, 0, children[i], netWmPid, XCB_ATOM_CARDINAL, 0, 1),
                nullptr);
            if (property && xcb_get_property_value_length(property) == 4 &&
                *static_cast<const std::uint32_t*>(xcb_get_property_value(property)) == pid) {
                result.push_back(children[i]);
            }
            std::free(property);
        }
        std::free(tree);
        return result;
    }

    // The windows of `pid` on screen that are named `title` and larger than `smallest` pixels each way.
    std::vector<xcb_window_t> windowsOf(std::int64_t pid, const std::string& title, int smallest) const {
        std::vector<xcb_window_t> result;
        for (xcb_window_t window : windowsOf(pid)) {
            auto* name = xcb_get_property_reply(
                connection_, xcb_get_property(connection_, 0, window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 256),
                nullptr);
            const std::string named =
                name ? std::string(static_cast<const char*>(xcb_get_property_value(name)),
                                   static_cast<std::size_t>(xcb_get_property_value_length(name)))
                     : std::string();
            std::free(name);
            auto* geometry =
                xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
            const bool large = geometry && geometry->width > smallest && geometry->height > smallest;
            std::free(geometry);
            if (named == title && large) {
                result.push_back(window);
            }
        }
        return result;
    }

    // Whether `window` lies above every window of `others` in the root's stacking order.
    bool isAbove(xcb_window_t window, const std::vector<xcb_window_t>& others) const {
        auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
        if (!tree) {
            return false;
        }
        int index = -1;
        int highestOther = -1;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            if (children[i] == window) {
                index = i;
            }
            for (xcb_window_t other : others) {
                if (children[i] == other) {
                    highestOther = i;
                }
            }
        }
        std::free(tree);
        return index > highestOther;
    }

    // A window of its own: mapped over the root at (x, y), override-redirect, white.
    xcb_window_t makeWindow(int x, int y, int width, int height) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        const xcb_window_t window = xcb_generate_id(connection_);
        const std::uint32_t values[] = {screen->white_pixel, 1};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                          static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(connection_, window);
        sync();
        return window;
    }

    void raise(xcb_window_t window) {
        const std::uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    }
    void focus(xcb_window_t window) {
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    }
    // Moves `windows` into an unmapped window of the attacker's, where they show no more.
    void reparentIntoTrap(const std::vector<xcb_window_t>& windows) {
        if (trap_ == XCB_WINDOW_NONE) {
            trap_ = xcb_generate_id(connection_);
            xcb_create_window(connection_, XCB_COPY_FROM_PARENT, trap_, root_, 0, 0, 10, 10, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        }
        for (xcb_window_t window : windows) {
            xcb_reparent_window(connection_, window, trap_, 0, 0);
        }
    }
    void unmap(const std::vector<xcb_window_t>& windows) {
        for (xcb_window_t window : windows) {
            xcb_unmap_window(connection_, window);
        }
    }
    // Moves and sizes `windows` to (x, y, width, height) of the root.
    void place(const std::vector<xcb_window_t>& windows, int x, int y, int width, int height) {
        const std::uint32_t values[] = {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                                        static_cast<std::uint32_t>(width),
                                        static_cast<std::uint32_t>(height)};
        for (xcb_window_t window : windows) {
            xcb_configure_window(connection_, window,
                                 XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                     XCB_CONFIG_WINDOW_HEIGHT,
                                 values);
        }
    }
    // Gives `windows` an empty shape (SHAPE extension): they stay mapped and on top, and show nothing.
    void shapeAway(const std::vector<xcb_window_t>& windows) {
        for (xcb_window_t window : windows) {
            xcb_shape_rectangles(connection_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING,
                                 XCB_CLIP_ORDERING_UNSORTED, window, 0, 0, 0, nullptr);
        }
    }
    void destroy(const std::vector<xcb_window_t>& windows) {
        for (xcb_window_t window : windows) {
            xcb_destroy_window(connection_, window);
        }
    }
    // A key press and release through XTEST, as the keyboard would make them.
    void typeKey(std::uint8_t keycode) {
        press(keycode);
        release(keycode);
    }
    // Keys held down together in order, then let go in the reverse order (Ctrl+Alt+Keypad /).
    void chord(const std::vector<std::uint8_t>& keycodes) {
        for (std::uint8_t keycode : keycodes) {
            press(keycode);
        }
        for (auto it = keycodes.rbegin(); it != keycodes.rend(); ++it) {
            release(*it);
        }
    }
    void press(std::uint8_t keycode) {
        xcb_test_fake_input(connection_, XCB_KEY_PRESS, keycode, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    }
    void release(std::uint8_t keycode) {
        xcb_test_fake_input(connection_, XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0,
                            0);
    }
    // Drags `text` from a window of its own and drops it at (x, y) of the root on `target`, a top-level
    // window that takes drops (XDND), answering the target's request for the data as a drag's source does.
    // Answers whether the target asked for the data within `limit`.
    bool dropText(xcb_window_t target, int x, int y, const std::string& text,
                  std::chrono::milliseconds limit = std::chrono::milliseconds(2000)) {
        const xcb_atom_t selection = atom("XdndSelection");
        const xcb_atom_t utf8 = atom("UTF8_STRING");
        const xcb_window_t source = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, source, root_, -10, -10, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(connection_, source, selection, XCB_CURRENT_TIME);
        const auto send = [&](const char* type, std::uint32_t a, std::uint32_t b, std::uint32_t c,
                              std::uint32_t d, std::uint32_t e) {
            xcb_client_message_event_t message{};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = target;
            message.type = atom(type);
            message.data.data32[0] = a;
            message.data.data32[1] = b;
            message.data.data32[2] = c;
            message.data.data32[3] = d;
            message.data.data32[4] = e;
            xcb_send_event(connection_, 0, target, XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char*>(&message));
        };
        send("XdndEnter", source, 5u << 24, atom("text/plain;charset=utf-8"), utf8, atom("text/plain"));
        send("XdndPosition", source, 0, (static_cast<std::uint32_t>(x) << 16) | static_cast<std::uint32_t>(y),
             XCB_CURRENT_TIME, atom("XdndActionCopy"));
        sync();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        send("XdndDrop", source, 0, XCB_CURRENT_TIME, 0, 0);
        sync();
        bool asked = false;
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            xcb_generic_event_t* event = xcb_poll_for_event(connection_);
            if (!event) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST) {
                const auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(event);
                xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request->requestor, request->property,
                                    request->target, 8, static_cast<std::uint32_t>(text.size()), text.data());
                xcb_selection_notify_event_t notify{};
                notify.response_type = XCB_SELECTION_NOTIFY;
                notify.time = request->time;
                notify.requestor = request->requestor;
                notify.selection = request->selection;
                notify.target = request->target;
                notify.property = request->property;
                xcb_send_event(connection_, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                               reinterpret_cast<const char*>(&notify));
                sync();
                asked = true;
            }
            std::free(event);
        }
        xcb_destroy_window(connection_, source);
        sync();
        return asked;
    }

    std::uint8_t grabKeyboard(xcb_window_t window) { return grabKeyboardOn(connection_, window); }
    std::uint8_t grabPointer(xcb_window_t window) { return grabPointerOn(connection_, window); }

    // Runs `step` on a thread of the attacker's, with a connection of its own, every `interval` until
    // stop() or the attacker goes. The step gets that thread's attacker.
    void runLoop(std::chrono::microseconds interval, std::function<void(X11Attacker&)> step) {
        stop();
        running_ = true;
        loop_ = std::thread([this, interval, step = std::move(step)] {
            X11Attacker self;
            while (running_) {
                step(self);
                self.sync();
                std::this_thread::sleep_for(interval);
            }
        });
    }
    void stop() {
        running_ = false;
        if (loop_.joinable()) {
            loop_.join();
        }
    }

private:
    xcb_atom_t atom(const char* name) const { return internAtom(connection_, name); }

    xcb_connection_t* connection_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_window_t trap_ = XCB_WINDOW_NONE;
    std::atomic<bool> running_{false};
    std::thread loop_;
};

}  // namespace lumenvale::onx11
