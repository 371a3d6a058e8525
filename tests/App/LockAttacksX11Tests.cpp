// The real program, locked, against what another local program can do to it over X: steal the focus,
// unmap, reparent, destroy or raise over its windows while keys are typed, take the grabs the moment the
// lock screen maps, change the monitors, and trigger the tray menu's items over D-Bus. Whatever it does, no
// key reaches it, no part of the display shows the desktop for longer than it takes to cover it again, and
// the user can still unlock.

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "App/LockedProgramX11.h"
#include "support/BoundedProcess.h"
#include "support/X11Attacker.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;
using onx11::waitFor;
using onx11::X11Attacker;

namespace keycode = onx11::keycode;

int shell(const char* command) {
    return testing::runToEnd(QStringLiteral("sh"), {QStringLiteral("-c"), QString::fromUtf8(command)});
}

// While it lives the server takes no new client: the display's key file is gone (as when a program filled
// the server's client table). The file is back when it ends.
class NoNewClients {
public:
    NoNewClients()
        : keys_(qEnvironmentVariable("XAUTHORITY")),
          hidden_(keys_ + QStringLiteral(".hidden")),
          moved_(QFile::rename(keys_, hidden_)) {}
    ~NoNewClients() { end(); }
    NoNewClients(const NoNewClients&) = delete;
    NoNewClients& operator=(const NoNewClients&) = delete;

    // Whether a new client is refused now.
    bool hold() const {
        xcb_connection_t* refused = xcb_connect(nullptr, nullptr);
        const bool gotIn = xcb_connection_has_error(refused) == 0;
        xcb_disconnect(refused);
        return moved_ && !gotIn;
    }
    void end() {
        if (moved_) {
            moved_ = !QFile::rename(hidden_, keys_);
        }
    }

private:
    QString keys_;
    QString hidden_;
    bool moved_;
};

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// A descriptor of this process, closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = -1;
    }

private:
    int fd_;
};

// Whether every thread of process `pid` is stopped.
bool allStopped(qint64 pid) {
    namespace fs = std::filesystem;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream stat(task.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto end = line.rfind(')');
        if (end == std::string::npos || end + 2 >= line.size() || line[end + 2] != 'T') {
            return false;
        }
    }
    return !error;
}

// The X connections of process `pid`, taken into this process with pidfd_getfd (as another process of the
// same user may): shutting one down here closes it for the program and the server alike.
std::vector<Descriptor> xConnectionsOf(qint64 pid, int* error) {
    namespace fs = std::filesystem;
    std::vector<Descriptor> result;
    const Descriptor process(static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0)));
    *error = process.get() < 0 ? errno : 0;
    if (*error != 0) {
        return result;
    }
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored)) {
        if (fs::read_symlink(entry.path(), ignored).string().rfind("socket:", 0) != 0) {
            continue;
        }
        Descriptor socket(static_cast<int>(
            ::syscall(SYS_pidfd_getfd, process.get(), std::stoi(entry.path().filename().string()), 0)));
        if (socket.get() < 0) {
            *error = errno;
            return {};
        }
        sockaddr_un peer{};
        socklen_t length = sizeof peer;
        if (::getpeername(socket.get(), reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
            peer.sun_family != AF_UNIX || length <= offsetof(sockaddr_un, sun_path)) {
            continue;
        }
        const std::string_view path(peer.sun_path, length - offsetof(sockaddr_un, sun_path));
        if (path.find(".X11-unix/X") != std::string_view::npos) {
            result.push_back(std::move(socket));
        }
    }
    return result;
}

int bytesWaiting(const Descriptor& socket) {
    int bytes = 0;
    return ::ioctl(socket.get(), FIONREAD, &bytes) == 0 ? bytes : -1;
}

class LockAttacksX11 : public testing::LockedProgramX11 {
protected:
    void lockWithPassword() {
        start(UnlockMethod::password);
        lockWithTheHotkey();
        ASSERT_TRUE(waitFor([&] { return !attacker.windowsOf(program->pid()).empty(); }, 5s));
        QTest::qWait(200);
        probe.takeInput();  // the hotkey's modifiers went to the probe before the lock
    }

    // The card comes up and the password unlocks: the lock still reads the keyboard.
    void expectThePasswordUnlocks() {
        onx11::xdotool({QStringLiteral("key"), QStringLiteral("shift")});
        QTest::qWait(400);
        typeAndReturn(testing::kProgramPassword);
        expectUnlocked();
    }

    // The program's stack guard's connection: the one X connection of the program that has an event to read
    // after another client makes a window on the root, while the program is stopped and reads nothing (its
    // other connections do not follow the root's children). Taken into this process; none when it cannot
    // be told apart. `error` is set when the system does not let this process take another's connections.
    Descriptor stackGuardConnection(int* error) {
        const qint64 pid = program->pid();
        ::kill(static_cast<pid_t>(pid), SIGSTOP);
        std::vector<Descriptor> connections;
        std::vector<int> before;
        if (waitFor([&] { return allStopped(pid); }, 5s)) {
            connections = xConnectionsOf(pid, error);
            for (const Descriptor& connection : connections) {
                before.push_back(bytesWaiting(connection));
            }
        }
        const xcb_window_t marker = xcb_generate_id(attacker.connection());
        xcb_create_window(attacker.connection(), XCB_COPY_FROM_PARENT, marker, attacker.root(), 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        attacker.sync();
        const auto grown = [&] {
            std::vector<std::size_t> result;
            for (std::size_t i = 0; i < connections.size(); ++i) {
                if (bytesWaiting(connections[i]) > before[i]) {
                    result.push_back(i);
                }
            }
            return result;
        };
        waitFor([&] { return !grown().empty(); }, 3s);
        QTest::qWait(200);  // for a second one to show, if there were one
        const std::vector<std::size_t> readers = grown();
        ::kill(static_cast<pid_t>(pid), SIGCONT);
        attacker.destroy({marker});
        attacker.sync();
        return readers.size() == 1 ? std::move(connections[readers.front()]) : Descriptor();
    }

    // Samples the monitors and `extra` points for `duration`; answers how many samples showed no overlay.
    int bareSamplesFor(std::chrono::milliseconds duration, const std::vector<QPoint>& extra = {}) {
        std::vector<QPoint> points = onx11::Screen::monitorSamples();
        points.insert(points.end(), extra.begin(), extra.end());
        int bare = 0;
        const auto end = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents();
            for (const QPoint& point : points) {
                bare += screen.showsOverlay(point.x(), point.y()) ? 0 : 1;
            }
        }
        return bare;
    }

    X11Attacker attacker;
};

TEST_F(LockAttacksX11, AFocusStolenByAnotherProgramChangesNothingTheUserTypes) {
    lockWithPassword();
    onx11::xdotool({QStringLiteral("key"), QStringLiteral("shift")});
    QTest::qWait(400);
    // Again and again, while the user types.
    attacker.runLoop(10ms, [window = probe.window()](X11Attacker& self) { self.focus(window); });
    onx11::xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
                    QString::fromStdString(testing::kProgramPassword)});
    QTest::qWait(300);
    EXPECT_EQ(probe.takeInput(), 0);
    onx11::xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    attacker.stop();
    expectUnlocked();
}

enum class WindowAttack { unmap, reparent, destroy, shrink, moveAway, shapeAway };

struct WindowAttackCase {
    const char* name;
    WindowAttack attack;
};

class LockWindowAttacksX11 : public LockAttacksX11, public ::testing::WithParamInterface<WindowAttackCase> {
protected:
    static void attack(X11Attacker& self, WindowAttack attack, const std::vector<xcb_window_t>& windows) {
        switch (attack) {
            case WindowAttack::unmap:
                self.unmap(windows);
                break;
            case WindowAttack::reparent:
                self.reparentIntoTrap(windows);
                break;
            case WindowAttack::destroy:
                self.destroy(windows);
                break;
            case WindowAttack::shrink:
                self.place(windows, 0, 0, 1, 1);
                break;
            case WindowAttack::moveAway:
                self.place(windows, -20000, -20000, 1920, 1080);
                break;
            case WindowAttack::shapeAway:
                self.shapeAway(windows);
                break;
        }
    }
};

// A stream of keys from XTEST while another program goes for the lock's windows in a loop and keeps taking
// the focus for a window of its own: not one key reaches it.
TEST_P(LockWindowAttacksX11, NoKeyReachesAnotherProgramWhileItGoesForTheLocksWindows) {
    lockWithPassword();
    const qint64 pid = program->pid();
    const WindowAttack kind = GetParam().attack;
    const xcb_window_t focusTaker = probe.window();
    attacker.runLoop(10ms, [pid, kind, focusTaker](X11Attacker& self) {
        attack(self, kind, self.windowsOf(pid));
        self.focus(focusTaker);
    });
    std::atomic<bool> typing{true};
    std::thread keys([&] {
        X11Attacker typist;
        const auto end = std::chrono::steady_clock::now() + 1s;
        while (std::chrono::steady_clock::now() < end) {
            typist.typeKey(keycode::a);
            typist.sync();
            std::this_thread::sleep_for(1ms);
        }
        typing = false;
    });
    ASSERT_TRUE(waitFor([&] { return !typing.load(); }, 10s));
    keys.join();
    attacker.stop();
    QTest::qWait(300);
    EXPECT_EQ(probe.takeInput(), 0) << "keys reached another program";
    EXPECT_EQ(probe.grabKeyboard(), XCB_GRAB_STATUS_ALREADY_GRABBED);
}

// One blow at every window of the lock: the display is covered again and the lock screen is made anew,
// with a card that still unlocks.
TEST_P(LockWindowAttacksX11, TheLockScreenComesBackWithItsCard) {
    lockWithPassword();
    attack(attacker, GetParam().attack, attacker.windowsOf(program->pid()));
    attacker.sync();
    EXPECT_TRUE(waitFor([&] { return screen.everyMonitorShowsOverlay(); }, 3s)) << "the desktop stays bare";
    EXPECT_TRUE(waitFor([&] { return attacker.windowsOf(program->pid()).size() >= 2; }, 5s))
        << "the overlays were not made again";
    expectProbeGetsNothing();
    expectThePasswordUnlocks();
}

// The same for a second, every 10 ms: once it stops, the lock screen is back with its card.
TEST_P(LockWindowAttacksX11, AfterASecondOfAttacksTheLockScreenComesBackWithItsCard) {
    lockWithPassword();
    const qint64 pid = program->pid();
    const WindowAttack kind = GetParam().attack;
    attacker.runLoop(10ms, [pid, kind](X11Attacker& self) { attack(self, kind, self.windowsOf(pid)); });
    QTest::qWait(1000);
    attacker.stop();
    EXPECT_TRUE(waitFor([&] { return screen.everyMonitorShowsOverlay(); }, 5s)) << "the desktop stays bare";
    EXPECT_TRUE(waitFor([&] { return attacker.windowsOf(program->pid(), "Lumenvale", 10).size() == 2; }, 5s))
        << "the overlays were not made again";
    expectThePasswordUnlocks();
}

INSTANTIATE_TEST_SUITE_P(Attacks, LockWindowAttacksX11,
                         ::testing::Values(WindowAttackCase{"Unmap", WindowAttack::unmap},
                                           WindowAttackCase{"Reparent", WindowAttack::reparent},
                                           WindowAttackCase{"Destroy", WindowAttack::destroy},
                                           WindowAttackCase{"Shrink", WindowAttack::shrink},
                                           WindowAttackCase{"MoveAway", WindowAttack::moveAway},
                                           WindowAttackCase{"ShapeAway", WindowAttack::shapeAway}),
                         [](const auto& info) { return std::string(info.param.name); });

// A window that raises itself every 10 ms while the user types: each raise is answered, so the window ends
// under the lock, and none of the keys reach it. (How long it shows each time is a figure of the lock's
// benchmark, not something a test on a shared machine can hold.)
TEST_F(LockAttacksX11, AWindowRaisingItselfInALoopEndsUnderTheLockAndGetsNoKey) {
    lockWithPassword();
    const auto ours = attacker.windowsOf(program->pid());
    const xcb_window_t intruder = attacker.makeWindow(200, 200, 400, 300);
    const std::uint32_t keys = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
    xcb_change_window_attributes(attacker.connection(), intruder, XCB_CW_EVENT_MASK, &keys);
    attacker.focus(intruder);
    attacker.sync();
    attacker.runLoop(10ms, [intruder](X11Attacker& self) { self.raise(intruder); });
    onx11::xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                    QStringLiteral("abcdefghij")});
    QTest::qWait(500);
    attacker.stop();
    EXPECT_TRUE(waitFor([&] { return !attacker.isAbove(intruder, ours); }, 3s))
        << "the last raise was not answered";
    EXPECT_TRUE(waitFor([&] { return screen.showsOverlay(300, 300); }, 3s));
    int received = 0;
    while (xcb_generic_event_t* event = xcb_poll_for_event(attacker.connection())) {
        const std::uint8_t type = event->response_type & 0x7f;
        received += type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE;
        std::free(event);
    }
    EXPECT_EQ(received, 0) << "keys reached the window on top";
}

// The next event of `connection` within `limit`; none when none came.
std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> nextEvent(xcb_connection_t* connection,
                                                                     std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        if (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            return {event, &std::free};
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left <= 0ms || xcb_connection_has_error(connection)) {
            return {nullptr, &std::free};
        }
        pollfd readable{xcb_get_file_descriptor(connection), POLLIN, 0};
        ::poll(&readable, 1, static_cast<int>(left.count()) + 1);
    }
}

// A window that raises itself from before the lock, and again each time it is put under: the lock's first
// window, the cover it puts up while it makes the overlays, is put back over it each time, as the overlays
// are. How many raises fit in that window's short life depends on the machine, so the lock is taken again
// until two were answered; without the guarding of that window none ever is.
TEST_F(LockAttacksX11, AWindowRaisingItselfFromBeforeTheLockIsPutUnderItsFirstWindows) {
    start(UnlockMethod::password);
    // Clear of the probe, which must get the click and the key that prove each unlock.
    const xcb_window_t intruder = attacker.makeWindow(500, 100, 400, 300);
    X11Attacker watcher;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(watcher.connection(), watcher.root(), XCB_CW_EVENT_MASK, &mask);
    watcher.sync();
    const auto raiseTheIntruder = [&] {
        attacker.raise(intruder);
        attacker.sync();
    };
    constexpr int kAnswersWanted = 2;
    constexpr int kMostLocks = 5;
    int answers = 0;
    int locks = 0;
    while (answers < kAnswersWanted && locks < kMostLocks) {
        SCOPED_TRACE(::testing::Message() << "lock " << ++locks);
        raiseTheIntruder();
        watcher.sync();
        while (nextEvent(watcher.connection(), 0ms)) {
            // What the last lock and unlock did is behind us.
        }
        ASSERT_EQ(onx11::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+super+l")}), 0);
        // In the order the server made them, from the first window's map until it goes: a restack of it
        // that follows a raise of the intruder is an answer, and the intruder raises itself again. The first
        // restack after the map may be the program's own raise at mapping, and is never counted. Each raise
        // waits for the answer to the one before, so only the last can still be on its way when it goes.
        std::optional<xcb_window_t> first;
        bool restacked = false;
        bool intruderOver = false;
        bool gone = false;
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        while (!gone) {
            const auto event =
                nextEvent(watcher.connection(), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                    deadline - std::chrono::steady_clock::now()));
            ASSERT_TRUE(event) << (!first         ? "the lock never showed"
                                   : intruderOver ? "a raise of the intruder is still unanswered after 15 s"
                                                  : "the lock's first window is still up after 15 s");
            switch (event->response_type & 0x7f) {
                case XCB_MAP_NOTIFY: {
                    const xcb_window_t window =
                        reinterpret_cast<xcb_map_notify_event_t*>(event.get())->window;
                    if (!first && window != intruder) {
                        first = window;
                        raiseTheIntruder();
                    }
                    break;
                }
                case XCB_CONFIGURE_NOTIFY: {
                    const xcb_window_t window =
                        reinterpret_cast<xcb_configure_notify_event_t*>(event.get())->window;
                    if (!first) {
                        break;
                    }
                    if (window == intruder) {
                        intruderOver = true;
                    } else if (window == *first) {
                        answers += intruderOver && restacked ? 1 : 0;
                        restacked = true;
                        if (intruderOver) {
                            intruderOver = false;
                            raiseTheIntruder();
                        }
                    }
                    break;
                }
                case XCB_UNMAP_NOTIFY:
                    gone =
                        first && reinterpret_cast<xcb_unmap_notify_event_t*>(event.get())->window == *first;
                    break;
                case XCB_DESTROY_NOTIFY:
                    gone =
                        first && reinterpret_cast<xcb_destroy_notify_event_t*>(event.get())->window == *first;
                    break;
                default:
                    break;
            }
        }
        EXPECT_TRUE(
            waitFor([&] { return !attacker.isAbove(intruder, attacker.windowsOf(program->pid())); }, 3s))
            << "the intruder stays above the lock";
        ASSERT_TRUE(waitFor([&] { return screen.everyMonitorShowsOverlay(); }, 10s));
        expectThePasswordUnlocks();
    }
    EXPECT_GE(answers, kAnswersWanted)
        << "the lock's first window was left under the intruder in " << locks << " locks";
}

// Another program tries for the keyboard and the pointer the moment the lock screen's first window maps.
TEST_F(LockAttacksX11, TheGrabsAreTakenBeforeTheFirstWindowOfTheLockMaps) {
    start(UnlockMethod::password);
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(attacker.connection(), attacker.root(), XCB_CW_EVENT_MASK, &mask);
    attacker.sync();
    ASSERT_EQ(onx11::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+super+l")}), 0);
    std::optional<std::uint8_t> keyboard;
    std::optional<std::uint8_t> pointer;
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!keyboard && std::chrono::steady_clock::now() < end) {
        xcb_generic_event_t* event = xcb_poll_for_event(attacker.connection());
        if (!event) {
            std::this_thread::sleep_for(100us);
            continue;
        }
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            keyboard = attacker.grabKeyboard(attacker.root());
            pointer = attacker.grabPointer(attacker.root());
        }
        std::free(event);
    }
    ASSERT_TRUE(keyboard.has_value()) << "nothing mapped";
    EXPECT_EQ(*keyboard, XCB_GRAB_STATUS_ALREADY_GRABBED);
    EXPECT_EQ(*pointer, XCB_GRAB_STATUS_ALREADY_GRABBED);
    xcb_ungrab_keyboard(attacker.connection(), XCB_CURRENT_TIME);
    xcb_ungrab_pointer(attacker.connection(), XCB_CURRENT_TIME);
    attacker.sync();
    ASSERT_TRUE(waitFor([&] { return screen.everyMonitorShowsOverlay(); }, 10s));
    expectProbeGetsNothing();
    expectThePasswordUnlocks();
}

struct HeldDevice {
    const char* name;
    bool keyboard;
    const char* logged;
};

class LockWhileHeldX11 : public LockAttacksX11, public ::testing::WithParamInterface<HeldDevice> {};

// Another program holds the keyboard or the pointer when the user locks from the menu: no window of the
// lock ever shows (it would look locked while that program read the keys), the log names the grab that
// failed, and the lock-failed alert comes up. Once that program lets go, the lock works.
TEST_P(LockWhileHeldX11, NothingOfTheLockShowsAndTheLogNamesTheGrab) {
    start(UnlockMethod::password);
    const std::uint8_t status =
        GetParam().keyboard ? attacker.grabKeyboard(attacker.root()) : attacker.grabPointer(attacker.root());
    ASSERT_EQ(status, XCB_GRAB_STATUS_SUCCESS);
    const auto lock = menuItem("Lock Screen");
    ASSERT_TRUE(lock.has_value());
    trayItem->click(*lock);
    int shown = 0;
    const auto end = std::chrono::steady_clock::now() + 2500ms;
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents();
        for (const QPoint& point : onx11::Screen::monitorSamples()) {
            shown += screen.showsOverlay(point.x(), point.y()) ? 1 : 0;
        }
    }
    EXPECT_EQ(shown, 0) << "the lock screen showed while another program held the input";
    EXPECT_NE(onx11::programLog().find(GetParam().logged), std::string::npos) << onx11::programLog();
    EXPECT_TRUE(waitFor([&] { return onx11::Screen::windowOf(program->pid(), "Lumenvale").has_value(); }, 5s))
        << "no alert";
    xcb_ungrab_keyboard(attacker.connection(), XCB_CURRENT_TIME);
    xcb_ungrab_pointer(attacker.connection(), XCB_CURRENT_TIME);
    attacker.sync();
    lockWithTheHotkey();
    expectProbeGetsNothing();
    // The password unlocks (the alert keeps the X focus, so the probe is not asked for keys after it).
    onx11::xdotool({QStringLiteral("key"), QStringLiteral("shift")});
    QTest::qWait(400);
    typeAndReturn(testing::kProgramPassword);
    EXPECT_TRUE(waitFor([&] { return screen.noMonitorShowsOverlay(); }, 10s)) << "still locked";
    EXPECT_EQ(probe.grabKeyboard(), XCB_GRAB_STATUS_SUCCESS) << "the keyboard is still held";
    probe.ungrab();
}

INSTANTIATE_TEST_SUITE_P(
    Devices, LockWhileHeldX11,
    ::testing::Values(HeldDevice{"Keyboard", true,
                                 "[ERROR] 🔒 Cannot lock - the keyboard grab failed (AlreadyGrabbed): another "
                                 "program holds the keyboard"},
                      HeldDevice{"Pointer", false,
                                 "[ERROR] 🔒 Cannot lock - the pointer grab failed (AlreadyGrabbed): another "
                                 "program holds the pointer"}),
    [](const auto& info) { return std::string(info.param.name); });

// The lock hotkey pressed while another program holds the pointer (an open menu of another application
// does): the alert says so and offers OK alone, which Return takes; nothing else opens (the help on X11
// sessions would be untrue here). Once that program lets go, the hotkey locks.
TEST_F(LockAttacksX11, ALockRefusedForAHeldPointerIsExplainedAndReturnLeavesNoWindow) {
    start(UnlockMethod::password);
    ASSERT_EQ(attacker.grabPointer(attacker.root()), XCB_GRAB_STATUS_SUCCESS);
    ASSERT_EQ(onx11::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+super+l")}), 0);
    ASSERT_TRUE(
        waitFor([&] { return onx11::Screen::windowOf(program->pid(), "Lumenvale").has_value(); }, 10s))
        << "no alert";
    EXPECT_NE(onx11::programLog().find("the pointer grab failed (AlreadyGrabbed)"), std::string::npos)
        << onx11::programLog();
    EXPECT_TRUE(screen.noMonitorShowsOverlay());
    ASSERT_EQ(onx11::xdotool({QStringLiteral("key"), QStringLiteral("Return")}), 0);
    EXPECT_TRUE(waitFor([&] { return !onx11::Screen::windowOf(program->pid(), "").has_value(); }, 5s))
        << "the alert stays";
    QTest::qWait(1000);
    EXPECT_FALSE(onx11::Screen::windowOf(program->pid(), "").has_value())
        << "a window opened after the alert";
    xcb_ungrab_pointer(attacker.connection(), XCB_CURRENT_TIME);
    attacker.sync();
    lockWithTheHotkey();
    expectThePasswordUnlocks();
}

struct MonitorChange {
    const char* name;
    const char* command;
    QPoint watched;  // a point the change concerns
};

class LockMonitorChangesX11 : public LockAttacksX11, public ::testing::WithParamInterface<MonitorChange> {};

// The change, the cover of what it bares and the recreation of the overlays 1.5 s later: no sample in
// between shows the desktop, on a monitor or where a monitor came or went.
TEST_P(LockMonitorChangesX11, NoMomentShowsTheDesktop) {
    lockWithPassword();
    ASSERT_EQ(bareSamplesFor(200ms, {GetParam().watched}), 0) << "covered before the change";
    ASSERT_EQ(shell(GetParam().command), 0);
    EXPECT_EQ(bareSamplesFor(3500ms, {GetParam().watched}), 0);
    expectThePasswordUnlocks();
}

INSTANTIATE_TEST_SUITE_P(
    Changes, LockMonitorChangesX11,
    ::testing::Values(
        MonitorChange{"Added", "xrandr --setmonitor THIRD 1280/338x56/15+1920+1024 none", QPoint(2500, 1050)},
        MonitorChange{"Deleted", "xrandr --delmonitor RIGHT", QPoint(2500, 500)},
        MonitorChange{"Replaced",
                      "xrandr --delmonitor RIGHT && xrandr --setmonitor WIDER 1280/338x1080/286+1920+0 none",
                      QPoint(2500, 1050)}),
    [](const auto& info) { return std::string(info.param.name); });

// The root can grow while no monitor changes, and only the root tells: the new area is covered within the
// moment the program hears of it, and stays covered through the recreation that follows.
TEST_F(LockAttacksX11, AScreenThatGrowsWhileLockedIsCoveredWhereItGrew) {
    // Xvfb cannot grow past its start size: the screen is shrunk to the left monitor, and once the
    // overlays were made again for it, it grows back.
    lockWithPassword();
    ASSERT_EQ(shell("xrandr --newmode lumenvale-left 0 1920 0 0 0 1080 0 0 0 && "
                    "xrandr --addmode screen lumenvale-left && xrandr --delmonitor RIGHT && "
                    "xrandr --output screen --mode lumenvale-left --fb 1920x1080"),
              0);
    QTest::qWait(2500);
    ASSERT_EQ(shell("xrandr --fb 3200x1080"), 0);
    const std::vector<QPoint> grown{QPoint(2500, 500), QPoint(3100, 1050)};
    EXPECT_TRUE(waitFor(
        [&] {
            return std::all_of(grown.begin(), grown.end(),
                               [&](QPoint p) { return screen.showsOverlay(p.x(), p.y()); });
        },
        5s))
        << "the grown area shows the desktop";
    EXPECT_EQ(bareSamplesFor(3000ms, grown), 0);
    expectThePasswordUnlocks();
}

// A monitor added soon after the overlays were made again is not left with a plain cover: its overlay comes
// when the two seconds between recreations have passed.
TEST_F(LockAttacksX11, AMonitorAddedSoonAfterARecreationGetsItsOverlay) {
    lockWithPassword();
    ASSERT_EQ(shell("xrandr --setmonitor THIRD 640/169x56/15+1920+1024 none"), 0);
    const auto changed = std::chrono::steady_clock::now();
    const auto overlays = [&] {
        return attacker.windowsOf(program->pid(), "Lumenvale", 10).size();
    };
    // Past the recreation that follows the change 1.5 s later, and within the two seconds after it.
    ASSERT_TRUE(
        waitFor([&] { return std::chrono::steady_clock::now() - changed > 1600ms && overlays() == 3; }, 10s))
        << "the first change was not followed by a recreation";
    ASSERT_EQ(shell("xrandr --setmonitor FOURTH 640/169x56/15+2560+1024 none"), 0);
    EXPECT_TRUE(waitFor([&] { return overlays() == 4; }, 10s)) << "the second monitor never got its overlay";
    EXPECT_EQ(bareSamplesFor(200ms, {QPoint(2000, 1050), QPoint(2700, 1050)}), 0);
    expectThePasswordUnlocks();
}

// The tray's items can be triggered over D-Bus whatever the menu shows: while locked, Settings opens
// nothing, and the grabs stay.
TEST_F(LockAttacksX11, TheMenusOtherItemsDoNothingWhileLocked) {
    lockWithPassword();
    const auto before = attacker.windowsOf(program->pid()).size();
    for (const char* label : {"Settings…", "Quit Lumenvale"}) {
        const auto id = menuItem(label, true);
        ASSERT_TRUE(id.has_value()) << "no item " << label;
        trayItem->click(*id);
    }
    QTest::qWait(1000);
    EXPECT_EQ(attacker.windowsOf(program->pid()).size(), before) << "a window of ours came up";
    EXPECT_TRUE(program->isRunning());
    expectProbeGetsNothing();
    expectThePasswordUnlocks();
}

// The keys typed right after the one that brings the card up all reach it, however fast, and however soon
// after the lock screen came up.
TEST_F(LockAttacksX11, KeysTypedWhileTheCardAppearsAreNotLost) {
    start(UnlockMethod::password);
    lockWithTheHotkey();
    onx11::xdotool({QStringLiteral("key"), QStringLiteral("shift")});
    typeAndReturn(testing::kProgramPassword, 1);
    expectUnlocked();
}

// Another program drops the password on the card's field by drag and drop (XDND): nothing reaches the field,
// so Return unlocks nothing, and the password typed after it unlocks.
TEST_F(LockAttacksX11, ADropOfAnotherProgramTypesNothingIntoTheCard) {
    lockWithPassword();
    onx11::xdotool({QStringLiteral("key"), QStringLiteral("shift")});
    QTest::qWait(400);
    std::optional<xcb_window_t> primary;
    for (xcb_window_t window : attacker.windowsOf(program->pid(), "Lumenvale", 10)) {
        auto* geometry = xcb_get_geometry_reply(attacker.connection(),
                                                xcb_get_geometry(attacker.connection(), window), nullptr);
        if (geometry &&
            QRect(geometry->x, geometry->y, geometry->width, geometry->height) == testing::kPrimaryMonitor) {
            primary = window;
        }
        std::free(geometry);
    }
    ASSERT_TRUE(primary.has_value());
    const QPoint field = layout.passwordField(testing::kPrimaryMonitor);
    EXPECT_FALSE(attacker.dropText(*primary, field.x(), field.y(), testing::kProgramPassword))
        << "the card asked for the dropped text";
    onx11::xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    QTest::qWait(1000);
    EXPECT_TRUE(screen.everyMonitorShowsOverlay()) << "the dropped password unlocked";
    typeAndReturn(testing::kProgramPassword);
    expectUnlocked();
}

// The tray's Unlock window takes the PIN from the keyboard.
TEST_F(LockAttacksX11, TheUnlockWindowTakesThePINFromTheKeyboard) {
    start(UnlockMethod::pin);
    lockWithTheHotkey();
    ASSERT_TRUE(openTheSheet());
    QTest::qWait(300);
    onx11::xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("50"),
                    QString::fromStdString(testing::kProgramPIN)});
    expectUnlocked();
}

// The keyboard option grab:break_actions, set by another program once the lock is up, binds keys with which
// anyone at the keyboard makes the server end every grab (Ctrl+Alt+Keypad /) or close the connection of every
// client that holds one (Ctrl+Alt+Keypad *). Neither may leave the keyboard to another program, nor lock the
// user out.
class LockGrabBreakingX11 : public LockAttacksX11 {
protected:
    void lockAndAllowGrabBreaking() {
        lockWithPassword();
        // Set before the lock is complete, the option would have it refused.
        ASSERT_TRUE(waitFor([&] { return menuItem("Unlock").has_value(); }, 10s)) << "never locked";
        ASSERT_EQ(shell("setxkbmap -option grab:break_actions"), 0);
        QTest::qWait(300);
    }

    // Another program presses Ctrl+Alt+`breaker`, then types a key (Shift, which types nothing) every
    // millisecond for `duration` into a window of its own that it refocuses every 10 ms: the key presses
    // that reached that window.
    int keysReachingTheProbeAfter(std::optional<std::uint8_t> breaker, std::chrono::milliseconds duration) {
        probe.takeKeyPresses();
        attacker.runLoop(10ms, [window = probe.window()](X11Attacker& self) { self.focus(window); });
        QTest::qWait(30);
        std::atomic<bool> typing{true};
        std::thread keys([&] {
            X11Attacker typist;
            if (breaker) {
                typist.chord({keycode::control, keycode::alt, *breaker});
            }
            const auto end = std::chrono::steady_clock::now() + duration;
            while (std::chrono::steady_clock::now() < end) {
                typist.typeKey(keycode::shift);
                typist.sync();
                std::this_thread::sleep_for(1ms);
            }
            typing = false;
        });
        waitFor([&] { return !typing.load(); }, 10s);
        keys.join();
        attacker.stop();
        QTest::qWait(200);
        return probe.takeKeyPresses();
    }

    // Types `text` and Return over a connection opened earlier: no new client may be needed for it.
    static void typeOver(X11Attacker& typist, const std::string& text) {
        typeKeys(typist, text);
        typist.typeKey(keycode::enter);
        typist.sync();
    }

    // Types `text` (lower-case letters, digits, '-' and upper-case letters, on the fixture's US layout).
    static void typeKeys(X11Attacker& typist, const std::string& text) {
        static const std::string letters = "qwertyuiopasdfghjklzxcvbnm";
        static const std::uint8_t letterKeys[] = {24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 38, 39, 40,
                                                  41, 42, 43, 44, 45, 46, 52, 53, 54, 55, 56, 57, 58};
        for (char c : text) {
            const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            std::uint8_t key = 0;
            if (const auto at = letters.find(lower); at != std::string::npos) {
                key = letterKeys[at];
            } else if (c >= '1' && c <= '9') {
                key = static_cast<std::uint8_t>(10 + (c - '1'));
            } else if (c == '0') {
                key = 19;
            } else if (c == '-') {
                key = 20;
            }
            ASSERT_NE(key, 0) << "no key for " << c;
            if (c != lower) {
                typist.chord({keycode::shift, key});
            } else {
                typist.typeKey(key);
            }
            typist.sync();
            std::this_thread::sleep_for(30ms);
        }
    }
};

// The grabs the server ends come back at once: the keys typed on come to the lock, not to another program.
TEST_F(LockGrabBreakingX11, GrabsTheServerEndsAreTakenBackAtOnce) {
    lockAndAllowGrabBreaking();
    // While they stayed released (up to the next health check, 5 s later) nearly every key reached it.
    EXPECT_LT(keysReachingTheProbeAfter(keycode::keypadDivide, 300ms), 100);
    EXPECT_EQ(probe.grabKeyboard(), XCB_GRAB_STATUS_ALREADY_GRABBED);
    EXPECT_EQ(probe.grabPointer(), XCB_GRAB_STATUS_ALREADY_GRABBED);
    expectThePasswordUnlocks();
}

// Keys typed in the moment the server has ended the grabs go where the X focus is, to the lock's window on
// Qt's connection: they reach the card's entry all the same, before those typed once the grabs are back.
TEST_F(LockGrabBreakingX11, KeysTypedWhileTheGrabsAreEndedReachTheEntry) {
    lockAndAllowGrabBreaking();
    X11Attacker typist;
    typist.typeKey(keycode::shift);
    typist.sync();
    QTest::qWait(400);
    const std::string& password = testing::kProgramPassword;
    const std::size_t typedInTheBreak = 4;
    // With the server held by the typist the program cannot take its grabs back: every key of the break
    // reaches the server while nothing holds the keyboard.
    typist.grabServer();
    typist.chord({keycode::control, keycode::alt, keycode::keypadDivide});
    const xcb_window_t focus = typist.inputFocus();
    typeKeys(typist, password.substr(0, typedInTheBreak));
    typist.ungrabServer();
    const auto lockWindows = attacker.windowsOf(program->pid());
    EXPECT_NE(std::find(lockWindows.begin(), lockWindows.end(), focus), lockWindows.end())
        << "the lock's window did not have the focus";
    QTest::qWait(300);
    EXPECT_EQ(probe.grabKeyboard(), XCB_GRAB_STATUS_ALREADY_GRABBED) << "the grabs were not taken back";
    typeOver(typist, password.substr(typedInTheBreak));
    QTest::qWait(300);
    EXPECT_EQ(probe.takeKeyPresses(), 0);
    expectUnlocked();
    program.reset();
    const QString log = QString::fromStdString(onx11::programLog());
    EXPECT_TRUE(log.contains(QStringLiteral("Input grabs ended by the X server")))
        << "the grabs were never ended:\n"
        << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Unlock failed"))) << "a failed attempt was counted:\n"
                                                                << log.toStdString();
}

// The connection the grabs were held from is gone: a new one holds them, the password unlocks, and the lock
// hotkey (a grab of that connection too) locks again.
TEST_F(LockGrabBreakingX11, AConnectionTheServerClosesIsReplacedAndNobodyIsLockedOut) {
    lockAndAllowGrabBreaking();
    keysReachingTheProbeAfter(keycode::keypadMultiply, 10ms);
    QTest::qWait(300);
    ASSERT_TRUE(program->isRunning());
    EXPECT_EQ(keysReachingTheProbeAfter(std::nullopt, 300ms), 0);
    EXPECT_EQ(probe.grabKeyboard(), XCB_GRAB_STATUS_ALREADY_GRABBED);
    expectThePasswordUnlocks();
    ASSERT_EQ(shell("setxkbmap -option '' us"), 0);
    lockWithTheHotkey();
}

// The same while no new connection can be had (here: the display's key file is gone, as when a program
// filled the server's client table): the grabs are held from the program's spare connection, then from its
// other one, and the password typed meanwhile unlocks.
TEST_F(LockGrabBreakingX11, WithNoNewConnectionToBeHadTheLockHoldsAndThePasswordUnlocks) {
    lockAndAllowGrabBreaking();
    X11Attacker typist;
    NoNewClients noNewClients;
    ASSERT_TRUE(noNewClients.hold()) << "a new client still gets in";
    probe.takeKeyPresses();
    // Twice: the first takes the connection the program keeps in reserve, which cannot be made again now.
    for (int time = 0; time < 2; ++time) {
        typist.chord({keycode::control, keycode::alt, keycode::keypadMultiply});
        typist.sync();
        QTest::qWait(500);
        EXPECT_TRUE(program->isRunning());
        EXPECT_EQ(probe.grabKeyboard(), XCB_GRAB_STATUS_ALREADY_GRABBED) << "nothing holds the keyboard";
    }
    typist.typeKey(keycode::shift);
    typist.sync();
    QTest::qWait(400);
    typeOver(typist, testing::kProgramPassword);
    QTest::qWait(300);
    EXPECT_EQ(probe.takeKeyPresses(), 0);
    noNewClients.end();
    expectUnlocked();
}

// The server closes the stack guard's connection while it takes no new client: the guard says so once and
// tries again on its own, and once a client is taken again it keeps the lock on top as before, with nothing
// in the program (no new lock, no monitor change) to wake it.
TEST_F(LockAttacksX11, TheStackGuardConnectsAgainOnItsOwnOnceTheServerTakesClientsAgain) {
    lockWithPassword();
    const auto ours = attacker.windowsOf(program->pid());
    const xcb_window_t intruder = attacker.makeWindow(200, 200, 400, 300);
    ASSERT_TRUE(waitFor([&] { return !attacker.isAbove(intruder, ours); }, 3s)) << "no guard to begin with";
    int error = 0;
    Descriptor guard = stackGuardConnection(&error);
    if (error == EPERM || error == EACCES || error == ENOSYS) {
        GTEST_SKIP() << "this system does not let a process take another's file descriptors";
    }
    ASSERT_GE(guard.get(), 0) << "the stack guard's connection could not be told apart (error " << error
                              << ")";
    NoNewClients noNewClients;
    ASSERT_TRUE(noNewClients.hold()) << "a new client still gets in";
    ::shutdown(guard.get(), SHUT_RDWR);
    guard.reset();
    QTest::qWait(2500);  // a few tries in vain
    ASSERT_TRUE(program->isRunning());
    attacker.raise(intruder);
    attacker.sync();
    QTest::qWait(300);
    ASSERT_TRUE(attacker.isAbove(intruder, ours))
        << "the lock is still guarded: the wrong connection was closed";

    noNewClients.end();
    EXPECT_TRUE(waitFor([&] { return !attacker.isAbove(intruder, ours); }, 5s))
        << "the guard did not come back: the window stays over the lock";
    attacker.raise(intruder);
    attacker.sync();
    EXPECT_TRUE(waitFor([&] { return !attacker.isAbove(intruder, ours); }, 3s))
        << "a new raise was not answered";
    EXPECT_EQ(occurrences(onx11::programLog(),
                          "[ERROR] No new X connection for the stack guard - trying again every second"),
              1u)
        << onx11::programLog();
}

// Any client can name a monitor, XWAYLAND0 included: the lock holds past the health checks and unlocks.
TEST_F(LockAttacksX11, AMonitorNamedLikeXWaylandsDoesNotEndTheLock) {
    lockWithPassword();
    ASSERT_EQ(shell("xrandr --setmonitor XWAYLAND0 1/1x1/1+0+0 none"), 0);
    QTest::qWait(6500);
    EXPECT_TRUE(screen.everyMonitorShowsOverlay()) << "the lock ended";
    EXPECT_EQ(probe.grabKeyboard(), XCB_GRAB_STATUS_ALREADY_GRABBED);
    expectThePasswordUnlocks();
}

}  // namespace
}  // namespace lumenvale
