#pragma once

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QStringList>
#include <QTest>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "Features/Lock/LockInputDelivery.h"
#include "Platform/QtMainExecutor.h"
#include "Platform/X11/EventTapManager.h"
#include "Platform/X11/X11InputConnection.h"
#include "Platform/X11/X11Session.h"
#include "Runtime/Clock.h"
#include "Runtime/Spawn.h"
#include "support/BoundedProcess.h"
#include "support/X11Attacker.h"

namespace lumenvale::testing {

// Input goes through XTEST, as a user's would; `--window` would use SendEvent, which grabs do not stop.
inline int xdotool(const QStringList& arguments) {
    return runToEnd(QStringLiteral("xdotool"), arguments);
}

// Lets Qt handle what the X server has sent so far (our filters run inside).
inline void settle(int milliseconds = 300) {
    QTest::qWait(milliseconds);
}

// Waits for the server to have handled everything the connection sent.
inline void sync(xcb_connection_t* connection) {
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

// Another client sends `event` to `window` with SendEvent, as anyone on the display may.
template <class Event>
void forge(xcb_connection_t* connection, xcb_window_t window, std::uint32_t mask, Event event) {
    char bytes[32] = {};
    static_assert(sizeof(Event) <= sizeof(bytes));
    std::memcpy(bytes, &event, sizeof(Event));
    xcb_send_event(connection, 0, window, mask, bytes);
}

inline bool windowExists(xcb_connection_t* connection, xcb_window_t window) {
    xcb_generic_error_t* error = nullptr;
    auto* reply =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), &error);
    std::free(error);
    const bool exists = reply != nullptr;
    std::free(reply);
    return exists;
}

// Another X client: a window of its own, focused and under the pointer, that counts the input it receives.
class Probe {
public:
    explicit Probe(int x = 100, int y = 100, int size = 300) : connection_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(connection_)) {
            return;
        }
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        root_ = screen->root;
        window_ = xcb_generate_id(connection_);
        const std::uint32_t values[] = {screen->white_pixel, 1,
                                        XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE |
                                            XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root_, x, y, size, size, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_map_window(connection_, window_);
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window_, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    ~Probe() {
        if (window_ != XCB_WINDOW_NONE) {
            xcb_destroy_window(connection_, window_);
        }
        xcb_disconnect(connection_);
    }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    bool ok() const { return window_ != XCB_WINDOW_NONE; }
    xcb_connection_t* connection() const { return connection_; }
    xcb_window_t root() const { return root_; }
    xcb_window_t window() const { return window_; }

    // Key and button events received since the last call.
    int takeInput() {
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        int count = 0;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            const std::uint8_t type = event->response_type & 0x7f;
            count += type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE || type == XCB_BUTTON_PRESS ||
                     type == XCB_BUTTON_RELEASE;
            std::free(event);
        }
        return count;
    }

    // Key presses received since the last call (the rest is dropped).
    int takeKeyPresses() {
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        int count = 0;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            count += (event->response_type & 0x7f) == XCB_KEY_PRESS;
            std::free(event);
        }
        return count;
    }

    std::uint8_t grabKeyboard() { return onx11::grabKeyboardOn(connection_, window_); }
    std::uint8_t grabPointer() { return onx11::grabPointerOn(connection_, window_); }
    void ungrab() {
        xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
        xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_window_t window_ = XCB_WINDOW_NONE;
};

// Real time whose sleeps never end: whatever the manager does, it does without waiting for a retry.
class FrozenClock final : public Clock {
public:
    Instant now() const override { return std::chrono::steady_clock::now(); }
    void scheduleAt(Instant, std::function<void()> work) override { held_.push_back(std::move(work)); }

private:
    std::vector<std::function<void()>> held_;
};

// A manager of its own per test, on the Qt event loop and an input connection of its own, with real time
// (or a frozen clock when set).
struct ManagerFixture {
    std::shared_ptr<QtMainExecutor> executor = std::make_shared<QtMainExecutor>();
    std::shared_ptr<NotificationCenter> notifications = NotificationCenter::make();
    std::shared_ptr<Clock> clock;
    std::shared_ptr<X11InputConnection> input = X11InputConnection::open();

    EventTapManager::Dependencies dependencies(LogindClient* logind = nullptr,
                                               ScreenSaverWatcher* screenSaver = nullptr) const {
        EventTapManager::Dependencies d;
        d.executor = executor;
        d.clock = clock ? clock : std::make_shared<ContinuousClock>(executor);
        d.notifications = notifications;
        d.logind = logind;
        d.screenSaver = screenSaver;
        d.canProtectSession = [] {
            return canProtectSession(currentX11SessionFacts());
        };
        d.input = input;
        return d;
    }

    Result<void, EventTapError> start(EventTapManager& manager) {
        std::optional<Result<void, EventTapError>> result;
        TaskHandle task = spawn(
            executor, [&manager] { return manager.startBlocking(); },
            [&](Result<void, EventTapError> r) { result = r; });
        if (!QTest::qWaitFor([&] { return result.has_value(); }, 10000)) {
            ADD_FAILURE() << "startBlocking did not finish";
            return Result<void, EventTapError>::failure(EventTapError{});
        }
        return *result;
    }
};

// Another client, the probe, has the focus and the pointer over its window: where input goes while nothing
// holds it.
class ProbeFocusedX11 : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName().toStdString(), "xcb");
        ASSERT_TRUE(probe.ok());
        ASSERT_EQ(xdotool({"mousemove", "250", "250"}), 0);
        settle(100);
        probe.takeInput();
    }

    Probe probe;
};

// The same, with what an input-capture manager of the test needs around it.
class EventTapX11Test : public ProbeFocusedX11 {
protected:
    ManagerFixture fixture;
};

// Hands what passes to `keyWindow` (keys) and to whichever of `windows` lies under the pointer (clicks), as
// the lock screen does with its own windows.
inline std::shared_ptr<LockInputDelivery> deliverTo(QWidget* keyWindow, std::vector<QWidget*> windows) {
    return std::make_shared<LockInputDelivery>(
        LockInputDelivery::Targets{[keyWindow] { return keyWindow; },
                                   [windows = std::move(windows)](QPoint global) -> QWidget* {
                                       for (QWidget* window : windows) {
                                           if (window->isVisible() && window->geometry().contains(global)) {
                                               return window;
                                           }
                                       }
                                       return nullptr;
                                   }});
}

inline Task<bool> countElements(AsyncStream<Unit> stream, int* count) {
    while (co_await stream.next()) {
        ++*count;
    }
    co_return true;
}

}  // namespace lumenvale::testing
