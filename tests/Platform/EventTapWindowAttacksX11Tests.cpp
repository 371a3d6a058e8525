/*
 * Three of our own override-redirect windows are shown, the manager starts its grabs, and a thread
 * with its own X connection keeps unmapping, reparenting or destroying those windows for 600 ms.
 * Keys are typed during the attack and again after it. At the end the probe must have received
 * nothing, both grabs must still be held, the tap must still be on and nothing may have been
 * logged. The test runs once for each kind of attack.
 */
#include <QGuiApplication>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "Platform/EventTapX11Support.h"
#include "Platform/X11/EventTapManager.h"
#include "support/LogCapture.h"

namespace lumenvale {
namespace {

using testing::settle;
using testing::sync;
using testing::xdotool;

// What another client does to a window of ours, again and again.
enum class Attack { unmap, reparent, destroy };

// `name` becomes the suffix of the test name.
struct AttackCase {
    const char* name;
    Attack attack;
};

class EventTapWindowAttacksX11 : public testing::EventTapX11Test,
                                 public ::testing::WithParamInterface<AttackCase> {};

// Our windows come and go under the attack; the grabs sit on the root, which no client can touch: keys
// typed all the while reach nobody else, and nobody else can take the keyboard or the pointer.
TEST_P(EventTapWindowAttacksX11, NoWindowOperationOfAnotherClientOpensAGapInTheGrabs) {
    std::vector<std::unique_ptr<QWidget>> ours;
    for (int i = 0; i < 3; ++i) {
        auto window =
            std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        // Spaced 150 px apart at x = 100, 250 and 400, so the three 120 px windows never overlap.
        window->setGeometry(100 + 150 * i, 500, 120, 120);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ours.push_back(std::move(window));
    }
    std::vector<xcb_window_t> targets;
    // Native window IDs are read here, on the GUI thread, before the attacking thread starts
    // working with them.
    for (const auto& window : ours) {
        targets.push_back(static_cast<xcb_window_t>(window->winId()));
    }
    // Started before the manager, so every line it logs during the attack is captured.
    testing::LogCapture logs;
    EventTapManager manager(fixture.dependencies());
    ASSERT_TRUE(fixture.start(manager).ok());
    // Throws away whatever the probe received before the grabs were taken, so the final count only
    // covers input typed under them.
    probe.takeInput();

    const Attack attack = GetParam().attack;
    std::atomic<bool> done{false};
    std::thread attacker([&] {
        // A connection of its own, so the attack is seen by the server as coming from another
        // client.
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        // An input-only window that serves as a foreign parent: in the reparent case each target
        // moves under it and then back under the root.
        const xcb_window_t trap = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, trap, root, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
        while (std::chrono::steady_clock::now() < end) {
            for (xcb_window_t target : targets) {
                switch (attack) {
                    case Attack::unmap:
                        xcb_unmap_window(connection, target);
                        xcb_map_window(connection, target);
                        break;
                    case Attack::reparent:
                        xcb_reparent_window(connection, target, trap, 0, 0);
                        xcb_reparent_window(connection, target, root, 0, 0);
                        break;
                    case Attack::destroy:
                        // After the first pass the windows no longer exist, so later requests
                        // fail; the errors come back as events this thread never reads.
                        xcb_destroy_window(connection, target);
                        break;
                }
            }
            // Each round waits for the server to finish the previous requests, so the loop does
            // not just pile requests up in the client's buffer.
            sync(connection);
        }
        xcb_disconnect(connection);
        done = true;
    });
    // Runs at the same time as the attack: 36 characters with 5 ms between them overlap the 600 ms
    // window.
    ASSERT_EQ(xdotool({"type", "--delay", "5", "abcdefghijklmnopqrstuvwxyz0123456789"}), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 10000));
    attacker.join();
    // Two more keys after the attack ends show the grabs also survived the damage the attack left
    // behind.
    ASSERT_EQ(xdotool({"key", "a", "b"}), 0);
    settle();

    // A single key or button event anywhere in the run makes this fail.
    EXPECT_EQ(probe.takeInput(), 0) << "keys reached another client";
    EXPECT_EQ(probe.grabKeyboard(), XCB_GRAB_STATUS_ALREADY_GRABBED);
    EXPECT_EQ(probe.grabPointer(), XCB_GRAB_STATUS_ALREADY_GRABBED);
    EXPECT_TRUE(manager.isTapEnabled());
    // An empty log means the manager never saw the tap drop and never had to take it back.
    EXPECT_TRUE(logs.lines().empty()) << logs;
    manager.stopBlocking();
}

// The lambda names each instance Attacks/EventTapWindowAttacksX11/…/Unmap and so on.
INSTANTIATE_TEST_SUITE_P(Attacks, EventTapWindowAttacksX11,
                         ::testing::Values(AttackCase{"Unmap", Attack::unmap},
                                           AttackCase{"Reparent", Attack::reparent},
                                           AttackCase{"Destroy", Attack::destroy}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace lumenvale
