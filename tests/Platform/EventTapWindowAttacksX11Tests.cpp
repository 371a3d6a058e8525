#include <QGuiApplication>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "Platform/EventTapX11Support.h"
#include "Platform/X11/EventTapManager.h"
#include "support/LogCapture.h"

namespace lumenvale {
namespace {

using testing::LogCapture;
using testing::settle;
using testing::sync;
using testing::windowExists;
using testing::xdotool;

// Another client goes for our input window, whose grabs are all that keeps input from it. The manager's
// clock is frozen: what it does, it does at once, never after a retry interval.
class EventTapWindowAttacksX11 : public testing::EventTapX11Test {
protected:
    void SetUp() override {
        EventTapX11Test::SetUp();
        fixture.clock = std::make_shared<testing::FrozenClock>();
    }

    // After the attack, and a margin that stands for the moments the manager may take: nobody else can
    // grab, and keys typed now reach nobody else.
    void expectInputCapturedAgain(EventTapManager& manager) {
        settle(300);
        EXPECT_TRUE(manager.isBlocking());
        EXPECT_EQ(probe.grabKeyboard(), XCB_GRAB_STATUS_ALREADY_GRABBED);
        EXPECT_EQ(probe.grabPointer(), XCB_GRAB_STATUS_ALREADY_GRABBED);
        probe.takeInput();
        EXPECT_EQ(xdotool({"key", "a", "b"}), 0);
        settle();
        EXPECT_EQ(probe.takeInput(), 0);
    }
};

TEST_F(EventTapWindowAttacksX11, AnInputWindowPutInsideAnotherClientsUnmappedWindowIsReplaced) {
    EventTapManager manager(fixture.dependencies());
    ASSERT_TRUE(fixture.start(manager).ok());
    settle(100);
    const xcb_window_t ours = manager.inputWindow();

    // An unmapped window of the attacker's becomes our window's parent: ours stays mapped but is never
    // viewable again, and a grab needs a viewable window.
    xcb_connection_t* attacker = probe.connection();
    const xcb_window_t trap = xcb_generate_id(attacker);
    xcb_create_window(attacker, XCB_COPY_FROM_PARENT, trap, probe.root(), 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_reparent_window(attacker, ours, trap, 0, 0);
    sync(attacker);

    expectInputCapturedAgain(manager);
    EXPECT_NE(manager.inputWindow(), ours);
    EXPECT_FALSE(windowExists(attacker, ours)) << "the captured window is ours to destroy";
    manager.stopBlocking();
}

TEST_F(EventTapWindowAttacksX11, ADestroyedInputWindowIsReplacedAtOnce) {
    LogCapture logs;
    EventTapManager manager(fixture.dependencies());
    ASSERT_TRUE(fixture.start(manager).ok());
    settle(100);
    const xcb_window_t ours = manager.inputWindow();

    xcb_destroy_window(probe.connection(), ours);
    sync(probe.connection());

    expectInputCapturedAgain(manager);
    EXPECT_NE(manager.inputWindow(), ours);
    EXPECT_EQ(logs.lines().size(), 1u) << logs;
    EXPECT_TRUE(logs.contains(FileLogLevel::warning, "Event tap disabled by user input - re-enabling..."));
    manager.stopBlocking();
}

TEST_F(EventTapWindowAttacksX11, AnUnmapStormWritesOneLineAndEndsWithTheGrabsHeld) {
    LogCapture logs;
    EventTapManager manager(fixture.dependencies());
    ASSERT_TRUE(fixture.start(manager).ok());
    settle(100);
    const xcb_window_t ours = manager.inputWindow();

    // The attacker unmaps our window as fast as it can for a while, from a thread of its own, while the
    // manager maps it again each time.
    std::atomic<bool> done{false};
    std::atomic<int> unmaps{0};
    std::thread storm([&] {
        xcb_connection_t* attacker = xcb_connect(nullptr, nullptr);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
        while (std::chrono::steady_clock::now() < end) {
            xcb_unmap_window(attacker, ours);
            if (++unmaps % 20 == 0) {
                sync(attacker);
            }
        }
        sync(attacker);
        xcb_disconnect(attacker);
        done = true;
    });
    const bool ended = QTest::qWaitFor([&] { return done.load(); }, 10000);
    storm.join();
    ASSERT_TRUE(ended);

    expectInputCapturedAgain(manager);
    int lossLines = 0;
    for (const auto& line : logs.lines()) {
        lossLines += line.message == "Event tap disabled by user input - re-enabling...";
    }
    EXPECT_EQ(lossLines, 1) << unmaps << " unmaps";
    manager.stopBlocking();
}

}  // namespace
}  // namespace lumenvale
