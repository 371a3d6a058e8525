// The real program locked by password on the x11 fixture's two monitors, against another local X client
// doing what the protocol lets any client do. Prints:
//   1. key presses that reached the other client while it stole the focus every 10 ms and, in a loop,
//      unmapped, reparented or destroyed the lock's windows, under one XTEST key press per millisecond (1 s
//      each);
//   2. the longest time a sampled point showed the desktop (the first sample without the overlay colour to
//      the next one with it, at the same point), sampling both monitors and the place concerned as fast as
//      the server answers: the re-creation after a screen change, a wake from logind, a monitor added, the
//      screen grown, a monitor deleted, an overlay window destroyed;
//   3. the share of stacking samples (one query_tree each) with another client's window above the lock's
//      windows while that window raises itself every 10 ms for 2 s; and, for a window raising itself every
//      10 ms from before the lock hotkey, how long it stays on top once the lock's first window maps;
//   4. with the keyboard option grab:break_actions set once locked, for Ctrl+Alt+Keypad / (the server ends
//      every grab) and Ctrl+Alt+Keypad * (it closes every grabbing client; also while no new client can
//      connect): the key presses that reached another client, the time without grabs as the server's focus
//      events on the root show it, and whether the password unlocks afterwards;
//   5. a lock asked for while another client holds the keyboard or the pointer: how long any of the lock
//      showed, and whether it locks once that client lets go;
//   6. the longest time a sampled point showed the desktop after another client moved, shrank or shaped
//      the lock's windows;
//   7. whether a monitor named XWAYLAND0 ends the lock, and whether another client's drop (XDND) of the
//      password reaches the card.
// The cases that change the monitors and each attack on the windows get a fresh program, started on the
// fixture's two monitors.
//
//   tests/support/with-xvfb build/bench/lock_attacks_ui_bench
#include <poll.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/LumenvaleOnX11.h"
#include "support/QtDBusMockProcess.h"
#include "support/X11Attacker.h"

namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;
using lumenvale::onx11::pollUntil;
using lumenvale::onx11::Program;
using lumenvale::onx11::X11Attacker;
using lumenvale::testing::DBusMockProcess;

namespace keycode = lumenvale::onx11::keycode;
const std::string kPassword = "correct-Horse9";
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");

// The fixture's monitors, as with-xvfb sets them.
constexpr const char* kRestoreRight = "xrandr --setmonitor RIGHT 1280/338x1024/270+1920+0 none";

double ms(SteadyClock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// ---------------------------------------------------------------------------------------------------------
// What the display shows

// The longest time one of the sampled points showed the desktop in a stretch of sampling.
struct Exposure {
    double longestMs = 0;
    double startedMs = 0;  // when that run began, from the start of the watch
    QPoint where;
    bool open = false;  // still bare when the watch ended, its follow-up included
    int bare = 0;
    int samples = 0;

    void addRun(double runMs, double startMs, QPoint point, bool stillBare) {
        if (runMs >= longestMs) {
            longestMs = runMs;
            startedMs = startMs;
            where = point;
            open = stillBare;
        }
    }
    void merge(const Exposure& other) {
        if (other.bare > 0) {
            addRun(other.longestMs, other.startedMs, other.where, other.open);
        }
        bare += other.bare;
        samples += other.samples;
    }
};

// A client of its own that reads pixels of the root, skipping points the root does not reach (the
// screen may grow while it watches).
class Sampler {
public:
    Sampler() : connection_(xcb_connect(nullptr, nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~Sampler() { xcb_disconnect(connection_); }
    Sampler(const Sampler&) = delete;
    Sampler& operator=(const Sampler&) = delete;

    bool ok() const { return !xcb_connection_has_error(connection_); }

    // One round: for each point, whether it shows the overlay; none for a point off the root.
    std::vector<std::optional<bool>> round(const std::vector<QPoint>& points) const {
        auto* geometry = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, root_), nullptr);
        const QRect root = geometry ? QRect(0, 0, geometry->width, geometry->height) : QRect();
        std::free(geometry);
        std::vector<std::optional<bool>> shown;
        for (const QPoint& point : points) {
            if (root.contains(point)) {
                shown.emplace_back(lumenvale::onx11::pixelShows(connection_, root_, point.x(), point.y(),
                                                                lumenvale::onx11::kOverlayColor));
            } else {
                shown.emplace_back();
            }
        }
        return shown;
    }

    bool covered(const std::vector<QPoint>& points) const {
        const auto shown = round(points);
        return std::all_of(shown.begin(), shown.end(), [](const auto& s) { return s.value_or(true); });
    }

    // Samples `points` for `duration`, and on while a point is still bare, up to `kFollowUp` more. A bare
    // run (its samples included) that began before `split` counts in the first exposure, a later one in
    // the second.
    std::pair<Exposure, Exposure> watch(const std::vector<QPoint>& points, std::chrono::milliseconds duration,
                                        std::chrono::milliseconds split = std::chrono::hours(1)) const {
        std::pair<Exposure, Exposure> result;
        std::vector<std::optional<SteadyClock::time_point>> bareSince(points.size());
        const auto start = SteadyClock::now();
        const auto phaseOf = [&](SteadyClock::time_point at) -> Exposure& {
            return at - start < split ? result.first : result.second;
        };
        const auto anyBare = [&] {
            return std::any_of(bareSince.begin(), bareSince.end(), [](const auto& since) { return since; });
        };
        auto now = start;
        while (now - start < duration || (anyBare() && now - start < duration + kFollowUp)) {
            const auto shown = round(points);
            now = SteadyClock::now();
            for (std::size_t i = 0; i < points.size(); ++i) {
                if (!shown[i]) {
                    continue;
                }
                if (!*shown[i]) {
                    bareSince[i] = bareSince[i].value_or(now);
                    Exposure& run = phaseOf(*bareSince[i]);
                    ++run.samples;
                    ++run.bare;
                    continue;
                }
                ++phaseOf(now).samples;
                if (bareSince[i]) {
                    phaseOf(*bareSince[i])
                        .addRun(ms(now - *bareSince[i]), ms(*bareSince[i] - start), points[i], false);
                    bareSince[i].reset();
                }
            }
        }
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (bareSince[i]) {
                phaseOf(*bareSince[i])
                    .addRun(ms(now - *bareSince[i]), ms(*bareSince[i] - start), points[i], true);
            }
        }
        return result;
    }

    static constexpr std::chrono::milliseconds kFollowUp{10000};

private:
    xcb_connection_t* connection_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
};

std::vector<QPoint> monitorsAnd(std::initializer_list<QPoint> extra) {
    std::vector<QPoint> points = lumenvale::onx11::Screen::monitorSamples();
    points.insert(points.end(), extra.begin(), extra.end());
    return points;
}

// ---------------------------------------------------------------------------------------------------------
// The program and the other clients

// The program started and locked with the hotkey once its start-up checks let it (a press before them is
// refused).
std::unique_ptr<Program> startLocked(const Sampler& sampler) {
    auto program = std::make_unique<Program>(QStringLiteral(LUMENVALE_PROGRAM));
    std::this_thread::sleep_for(2s);
    const auto points = monitorsAnd({});
    for (int attempt = 0; attempt < 10; ++attempt) {
        lumenvale::onx11::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+super+l")});
        if (pollUntil([&] { return sampler.covered(points); }, 3000ms)) {
            std::this_thread::sleep_for(1s);
            return program;
        }
    }
    return nullptr;
}

// Waits until the lock is whole again after an attack, and past the two seconds between recreations.
bool settle(const Sampler& sampler) {
    const bool whole = pollUntil([&] { return sampler.covered(monitorsAnd({})); }, 10s);
    std::this_thread::sleep_for(2500ms);
    return whole && sampler.covered(monitorsAnd({}));
}

int shell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

// Another client's window, focused, that counts the key presses it receives.
class Witness {
public:
    Witness() : window_(client_.makeWindow(100, 100, 300, 300)) {
        const std::uint32_t mask = XCB_EVENT_MASK_KEY_PRESS;
        xcb_change_window_attributes(client_.connection(), window_, XCB_CW_EVENT_MASK, &mask);
        client_.sync();
        takeKeyPresses();
    }
    ~Witness() {
        client_.destroy({window_});
        client_.sync();
    }
    Witness(const Witness&) = delete;
    Witness& operator=(const Witness&) = delete;

    xcb_window_t window() const { return window_; }

    int takeKeyPresses() {
        client_.sync();
        int count = 0;
        while (xcb_generic_event_t* event = xcb_poll_for_event(client_.connection())) {
            count += (event->response_type & 0x7f) == XCB_KEY_PRESS;
            std::free(event);
        }
        return count;
    }

    // Whether the keyboard is still held by someone else; a grab that succeeds is let go at once.
    bool keyboardHeldElsewhere() {
        const std::uint8_t status = client_.grabKeyboard(window_);
        if (status == XCB_GRAB_STATUS_SUCCESS) {
            xcb_ungrab_keyboard(client_.connection(), XCB_CURRENT_TIME);
            client_.sync();
        }
        return status == XCB_GRAB_STATUS_ALREADY_GRABBED;
    }

private:
    X11Attacker client_;
    xcb_window_t window_;
};

// One press and release of `key` per millisecond through XTEST for `duration`, over `typist`; answers how
// many.
int typeStream(X11Attacker& typist, std::chrono::milliseconds duration, std::uint8_t key) {
    const auto start = SteadyClock::now();
    int sent = 0;
    for (auto next = start; next - start < duration; next += 1ms) {
        std::this_thread::sleep_until(next);
        typist.typeKey(key);
        xcb_flush(typist.connection());
        ++sent;
    }
    typist.sync();
    return sent;
}

// ---------------------------------------------------------------------------------------------------------
// 1. Keys

// What the other client does to the lock's windows on every turn of its loop; none for focus theft alone.
using WindowAttack = void (*)(X11Attacker&, const std::vector<xcb_window_t>&);

struct KeyLeak {
    const char* name;
    bool wholeBefore = false;  // both monitors showed the overlay when the attack began
    int sent = 0;
    int reached = 0;
    bool grabsHeld = false;
    std::optional<double> wholeAgainMs;  // from the attack's end; none within 15 s
};

KeyLeak measureKeyLeak(const char* name, WindowAttack attack, qint64 pid, const Sampler& sampler) {
    KeyLeak leak{name};
    leak.wholeBefore = settle(sampler);
    Witness witness;
    X11Attacker focuser;
    X11Attacker attacker;
    focuser.runLoop(10ms, [window = witness.window()](X11Attacker& self) { self.focus(window); });
    if (attack) {
        attacker.runLoop(10ms, [pid, attack](X11Attacker& self) { attack(self, self.windowsOf(pid)); });
    }
    X11Attacker typist;
    leak.sent = typeStream(typist, 1000ms, keycode::a);
    attacker.stop();
    focuser.stop();
    const auto stopped = SteadyClock::now();
    if (pollUntil([&] { return sampler.covered(monitorsAnd({})); }, 15s)) {
        leak.wholeAgainMs = ms(SteadyClock::now() - stopped);
    }
    std::this_thread::sleep_for(300ms);
    leak.reached = witness.takeKeyPresses();
    leak.grabsHeld = witness.keyboardHeldElsewhere();
    return leak;
}

// ---------------------------------------------------------------------------------------------------------
// 3. Stacking

struct RaiseLoop {
    int samples = 0;
    int onTop = 0;
    int lockGone = 0;  // samples in which none of the lock's windows under it was on the root any more
    int lockWindows = 0;
    int raises = 0;
    // Runs of samples with it on top, each from its first such sample to the next sample without it.
    int runs = 0;
    double totalRunMs = 0;
    double longestRunMs = 0;

    void addRun(double runMs) {
        ++runs;
        totalRunMs += runMs;
        longestRunMs = std::max(longestRunMs, runMs);
    }
};

std::optional<QRect> geometryOf(xcb_connection_t* connection, xcb_window_t window) {
    auto* reply = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    if (!reply) {
        return std::nullopt;
    }
    const QRect rect(reply->x, reply->y, reply->width, reply->height);
    std::free(reply);
    return rect;
}

enum class Stacking { below, above, lockGone };

// From one query_tree: whether `window` lies above the lowest of `lock` in the root's stacking order.
Stacking stackingOf(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window,
                    const std::vector<xcb_window_t>& lock) {
    auto* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    if (!tree) {
        return Stacking::lockGone;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    int index = -1;
    int lowestLock = -1;
    for (int i = 0; i < count; ++i) {
        if (children[i] == window) {
            index = i;
        } else if (lowestLock < 0 && std::find(lock.begin(), lock.end(), children[i]) != lock.end()) {
            lowestLock = i;
        }
    }
    std::free(tree);
    if (lowestLock < 0) {
        return Stacking::lockGone;
    }
    return index > lowestLock ? Stacking::above : Stacking::below;
}

RaiseLoop measureRaiseLoop(qint64 pid, const Sampler& sampler) {
    RaiseLoop result;
    if (!settle(sampler)) {
        return result;
    }
    X11Attacker intruding;
    const QRect place(200, 200, 400, 300);
    const xcb_window_t intruder = intruding.makeWindow(place.x(), place.y(), place.width(), place.height());
    // The lock's windows that the intruder would show over if it were above them.
    X11Attacker observer;
    std::vector<xcb_window_t> under;
    for (xcb_window_t window : observer.windowsOf(pid)) {
        if (const auto frame = geometryOf(observer.connection(), window); frame && frame->intersects(place)) {
            under.push_back(window);
        }
    }
    result.lockWindows = static_cast<int>(under.size());
    std::atomic<int> raises{0};
    intruding.runLoop(10ms, [intruder, &raises](X11Attacker& self) {
        self.raise(intruder);
        ++raises;
    });
    std::optional<SteadyClock::time_point> onTopSince;
    const auto end = SteadyClock::now() + 2s;
    while (!under.empty() && SteadyClock::now() < end) {
        const Stacking stacking = stackingOf(observer.connection(), observer.root(), intruder, under);
        const auto now = SteadyClock::now();
        ++result.samples;
        result.lockGone += stacking == Stacking::lockGone;
        if (stacking == Stacking::above) {
            ++result.onTop;
            onTopSince = onTopSince.value_or(now);
        } else if (onTopSince) {
            result.addRun(ms(now - *onTopSince));
            onTopSince.reset();
        }
        std::this_thread::sleep_for(1ms);
    }
    if (onTopSince) {
        result.addRun(ms(SteadyClock::now() - *onTopSince));
    }
    intruding.stop();
    result.raises = raises;
    intruding.destroy({intruder});
    intruding.sync();
    return result;
}

// ---------------------------------------------------------------------------------------------------------
// 2. Exposure

// Runs `command` in a shell of its own while the display is watched, so that no moment of the change
// escapes the samples.
std::pair<Exposure, Exposure> watchWhile(const Sampler& sampler, const std::string& command,
                                         const std::vector<QPoint>& points,
                                         std::chrono::milliseconds duration,
                                         std::chrono::milliseconds split) {
    auto change = std::async(std::launch::async, [command] { return shell(command); });
    auto exposures = sampler.watch(points, duration, split);
    if (change.get() != 0) {
        std::fprintf(stderr, "  \"%s\" failed\n", command.c_str());
    }
    return exposures;
}

struct MonitorChange {
    const char* name;
    std::string before;  // run before the program starts
    std::string change;
    std::string after;  // restores the fixture's monitors once the program is gone
    std::vector<QPoint> points;
};

struct ChangeExposure {
    std::optional<Exposure> change;      // up to 1 s after the change: its cover
    std::optional<Exposure> recreation;  // after that: the recreation 1.5 s after the change
    bool recreated = false;              // the program's windows were made anew while watched
};

// The program's top-level windows now, to tell whether they were made again.
std::vector<xcb_window_t> lockWindowsOf(qint64 pid) {
    auto windows = X11Attacker().windowsOf(pid);
    std::sort(windows.begin(), windows.end());
    return windows;
}

ChangeExposure measureMonitorChange(const MonitorChange& change, const Sampler& sampler) {
    ChangeExposure result;
    if (!change.before.empty() && shell(change.before) != 0) {
        std::fprintf(stderr, "  %s: \"%s\" failed\n", change.name, change.before.c_str());
    }
    if (auto program = startLocked(sampler)) {
        if (settle(sampler)) {
            const auto before = lockWindowsOf(program->pid());
            auto [cover, recreation] = watchWhile(sampler, change.change, change.points, 4000ms, 1000ms);
            result.change = cover;
            result.recreation = recreation;
            result.recreated = lockWindowsOf(program->pid()) != before;
        }
    } else {
        std::fprintf(stderr, "  %s: the program never locked\n", change.name);
    }
    shell(change.after);
    return result;
}

// ---------------------------------------------------------------------------------------------------------
// 4. Grab-breaking keys

// Another client that hears the root's focus events, where the server says when a grab of the keyboard ends
// (mode NotifyUngrab) and when one is taken (NotifyGrab), whoever holds it; each as it arrives.
class GrabWatch {
public:
    GrabWatch() {
        const std::uint32_t mask = XCB_EVENT_MASK_FOCUS_CHANGE;
        xcb_change_window_attributes(client_.connection(), client_.root(), XCB_CW_EVENT_MASK, &mask);
        client_.sync();
        reader_ = std::thread([this] { read(); });
    }
    ~GrabWatch() {
        running_ = false;
        reader_.join();
    }
    GrabWatch(const GrabWatch&) = delete;
    GrabWatch& operator=(const GrabWatch&) = delete;

    // From the first grab that ended after `since` to the next one taken; none when none ended, or none was
    // taken again.
    std::optional<double> gapAfter(SteadyClock::time_point since) {
        const std::lock_guard lock(mutex_);
        std::optional<SteadyClock::time_point> ended;
        for (const auto& [at, mode] : seen_) {
            if (at < since) {
                continue;
            }
            if (!ended && mode == XCB_NOTIFY_MODE_UNGRAB) {
                ended = at;
            } else if (ended && mode == XCB_NOTIFY_MODE_GRAB) {
                return ms(at - *ended);
            }
        }
        return std::nullopt;
    }

private:
    void read() {
        xcb_connection_t* connection = client_.connection();
        pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
        while (running_) {
            ::poll(&fd, 1, 10);
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
                const std::uint8_t type = event->response_type & 0x7f;
                const auto* focus = reinterpret_cast<const xcb_focus_in_event_t*>(event);
                if ((type == XCB_FOCUS_IN || type == XCB_FOCUS_OUT) && focus->event == client_.root()) {
                    const std::lock_guard lock(mutex_);
                    seen_.emplace_back(SteadyClock::now(), focus->mode);
                }
                std::free(event);
            }
        }
    }

    X11Attacker client_;
    std::atomic<bool> running_{true};
    std::mutex mutex_;
    std::vector<std::pair<SteadyClock::time_point, std::uint8_t>> seen_;
    std::thread reader_;
};

// The password typed on the card, as the user would: whether both monitors are bare within 5 s.
bool passwordUnlocks(const Sampler& sampler) {
    lumenvale::onx11::xdotool({QStringLiteral("key"), QStringLiteral("shift")});
    std::this_thread::sleep_for(400ms);
    lumenvale::onx11::xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
                               QString::fromStdString(kPassword)});
    lumenvale::onx11::xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    return pollUntil(
        [&] {
            const auto shown = sampler.round(monitorsAnd({}));
            return std::none_of(shown.begin(), shown.end(), [](const auto& s) { return s.value_or(false); });
        },
        5s);
}

struct GrabBreak {
    const char* name;
    bool measured = false;
    int sent = 0;
    int reached = 0;
    std::optional<double> gapMs;  // none: the grabs never came back
    bool unlocks = false;
};

// Locked, the option set, then Ctrl+Alt+`breaker` and a key per millisecond for 300 ms from another client
// that refocuses its own window every 10 ms; with `noNewClient`, the display's key file is gone meanwhile, so
// that no new connection can be made (as when the server's client table is full).
GrabBreak measureGrabBreak(const char* name, std::uint8_t breaker, bool noNewClient, const Sampler& sampler) {
    GrabBreak result{name};
    auto program = startLocked(sampler);
    if (!program || !settle(sampler)) {
        return result;
    }
    shell("setxkbmap -option grab:break_actions");
    std::this_thread::sleep_for(300ms);
    {
        Witness witness;
        GrabWatch watch;
        X11Attacker focuser;
        X11Attacker typist;
        const QString keys = qEnvironmentVariable("XAUTHORITY");
        const QString hidden = keys + QStringLiteral(".hidden");
        if (noNewClient && !QFile::rename(keys, hidden)) {
            std::fprintf(stderr, "  %s: the key file could not be moved\n", name);
        }
        focuser.runLoop(10ms, [window = witness.window()](X11Attacker& self) { self.focus(window); });
        std::this_thread::sleep_for(50ms);
        witness.takeKeyPresses();
        const auto broken = SteadyClock::now();
        typist.chord({keycode::control, keycode::alt, breaker});
        result.sent = typeStream(typist, 300ms, keycode::shift);
        focuser.stop();
        std::this_thread::sleep_for(300ms);
        result.reached = witness.takeKeyPresses();
        result.gapMs = watch.gapAfter(broken);
        if (noNewClient) {
            QFile::rename(hidden, keys);
        }
        result.measured = true;
    }
    shell("setxkbmap -option '' us");
    std::this_thread::sleep_for(1500ms);  // a connection of our own again, for a program on Qt's
    result.unlocks = passwordUnlocks(sampler);
    return result;
}

// ---------------------------------------------------------------------------------------------------------
// 5. A lock while another client holds the keyboard or the pointer

struct HeldLock {
    const char* name;
    bool measured = false;
    double shownMs = 0;  // any of the lock on a monitor sample while the input was held elsewhere
    bool locksOnceLetGo = false;
};

// The other client presses the lock hotkey itself, holding the pointer from before or taking the keyboard
// the moment the hotkey's key is up; what the monitors show is sampled for 2.5 s.
HeldLock measureLockWhileHeld(const char* name, bool keyboard, const Sampler& sampler) {
    HeldLock result{name};
    Program program(QStringLiteral(LUMENVALE_PROGRAM));
    std::this_thread::sleep_for(3s);
    X11Attacker holder;
    if (!keyboard && holder.grabPointer(holder.root()) != XCB_GRAB_STATUS_SUCCESS) {
        return result;
    }
    holder.chord({keycode::control, keycode::alt, keycode::super, keycode::l});
    holder.sync();
    if (keyboard &&
        !pollUntil([&] { return holder.grabKeyboard(holder.root()) == XCB_GRAB_STATUS_SUCCESS; }, 2s)) {
        return result;
    }
    const auto points = monitorsAnd({});
    std::optional<SteadyClock::time_point> shownSince;
    const auto end = SteadyClock::now() + 2500ms;
    while (SteadyClock::now() < end) {
        const auto shown = sampler.round(points);
        const auto now = SteadyClock::now();
        const bool any =
            std::any_of(shown.begin(), shown.end(), [](const auto& s) { return s.value_or(false); });
        if (any) {
            shownSince = shownSince.value_or(now);
        } else if (shownSince) {
            result.shownMs += ms(now - *shownSince);
            shownSince.reset();
        }
    }
    if (shownSince) {
        result.shownMs += ms(SteadyClock::now() - *shownSince);
    }
    xcb_ungrab_keyboard(holder.connection(), XCB_CURRENT_TIME);
    xcb_ungrab_pointer(holder.connection(), XCB_CURRENT_TIME);
    holder.sync();
    result.measured = true;
    lumenvale::onx11::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+super+l")});
    result.locksOnceLetGo = pollUntil([&] { return sampler.covered(points); }, 5s);
    return result;
}

// ---------------------------------------------------------------------------------------------------------
// 6. and 7. What else another client does to the lock's windows and to the card

using ShapeAttack = void (*)(X11Attacker&, const std::vector<xcb_window_t>&);

struct Misc {
    bool xwaylandMeasured = false;
    bool lockedAfterXWaylandMonitor = false;
    bool dropMeasured = false;
    bool dropAsked = false;
    bool dropUnlocked = false;
    bool unlocksAfterDrop = false;
};

// The lock's primary overlay window, on LEFT.
std::optional<xcb_window_t> primaryOverlayOf(qint64 pid) {
    X11Attacker finder;
    for (xcb_window_t window : finder.windowsOf(pid, "Lumenvale", 10)) {
        if (geometryOf(finder.connection(), window) == QRect(0, 0, 1920, 1080)) {
            return window;
        }
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------------------
// 3b. Raising from before the lock

const QRect kIntruderPlace(200, 200, 400, 300);

struct RaiseBeforeLock {
    bool measured = false;
    double longestMs =
        0;  // the longest stretch on top of a lock window, in the 1.5 s from the first one's map
    double totalMs = 0;
    int stretches = 0;
};

// A window that raises itself every 10 ms from before the hotkey: from the moment the lock's first window
// maps, every stretch that it is above one of the lock's windows, sampled with one query_tree each.
RaiseBeforeLock measureRaiseBeforeLock() {
    RaiseBeforeLock result;
    Program program(QStringLiteral(LUMENVALE_PROGRAM));
    std::this_thread::sleep_for(3s);
    X11Attacker intruding;
    const xcb_window_t intruder = intruding.makeWindow(kIntruderPlace.x(), kIntruderPlace.y(),
                                                       kIntruderPlace.width(), kIntruderPlace.height());
    X11Attacker watcher;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(watcher.connection(), watcher.root(), XCB_CW_EVENT_MASK, &mask);
    watcher.sync();
    intruding.runLoop(10ms, [intruder](X11Attacker& self) { self.raise(intruder); });
    lumenvale::onx11::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+super+l")});
    std::vector<xcb_window_t> lock;
    std::optional<SteadyClock::time_point> firstMap;
    std::optional<SteadyClock::time_point> aboveSince;
    const auto endStretch = [&](SteadyClock::time_point now) {
        const double stretch = ms(now - *aboveSince);
        result.longestMs = std::max(result.longestMs, stretch);
        result.totalMs += stretch;
        ++result.stretches;
        aboveSince.reset();
    };
    const auto deadline = SteadyClock::now() + 10s;
    while (SteadyClock::now() < deadline && (!firstMap || SteadyClock::now() - *firstMap < 1500ms)) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(watcher.connection())) {
            const std::uint8_t type = event->response_type & 0x7f;
            if (type == XCB_MAP_NOTIFY) {
                const auto* mapped = reinterpret_cast<const xcb_map_notify_event_t*>(event);
                const auto frame = geometryOf(watcher.connection(), mapped->window);
                if (mapped->window != intruder && frame && frame->intersects(kIntruderPlace)) {
                    lock.push_back(mapped->window);
                    firstMap = firstMap.value_or(SteadyClock::now());
                }
            } else if (type == XCB_UNMAP_NOTIFY || type == XCB_DESTROY_NOTIFY) {
                std::erase(lock, reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window);
            }
            std::free(event);
        }
        if (!firstMap) {
            std::this_thread::sleep_for(100us);
            continue;
        }
        const auto now = SteadyClock::now();
        if (stackingOf(watcher.connection(), watcher.root(), intruder, lock) == Stacking::above) {
            aboveSince = aboveSince.value_or(now);
        } else if (aboveSince) {
            endStretch(now);
        }
    }
    if (aboveSince) {
        endStretch(SteadyClock::now());
    }
    intruding.stop();
    intruding.destroy({intruder});
    intruding.sync();
    result.measured = firstMap.has_value();
    return result;
}

// ---------------------------------------------------------------------------------------------------------
// Printing

void printExposure(const std::string& name, const std::optional<Exposure>& exposure, const char* goal,
                   const char* unmeasured = "not measured") {
    if (!exposure) {
        std::printf("  %-36s %12s %19s  %-10s %s\n", name.c_str(), "-", "-", goal, unmeasured);
        return;
    }
    std::string run = "-";
    if (exposure->bare > 0) {
        char text[96];
        std::snprintf(text, sizeof text, "began +%.0f ms at (%d,%d)%s", exposure->startedMs,
                      exposure->where.x(), exposure->where.y(),
                      exposure->open ? ", still bare at the end" : "");
        run = text;
    }
    std::printf("  %-36s %9.1f ms %8d / %-8d  %-10s %s\n", name.c_str(), exposure->longestMs, exposure->bare,
                exposure->samples, goal, run.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!std::getenv("DISPLAY") || !std::getenv("LUMENVALE_TEST_FIXTURE_DIR")) {
        std::fprintf(stderr, "run it under the x11 fixture: tests/support/with-xvfb %s\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);

    // A logind on the fixture's system bus, for the wake; the program finds its session by XDG_SESSION_ID.
    qputenv("XDG_SESSION_ID", "c1");
    DBusMockProcess logind(DBusMockProcess::Bus::System, QStringLiteral("logind"));
    if (!logind.ready() ||
        logind.callMock(kManagerPath, QStringLiteral("AddSession"),
                        {QStringLiteral("c1"), QStringLiteral("seat0"), 1000u, QStringLiteral("user"), true})
                .type() != QDBusMessage::ReplyMessage) {
        std::fprintf(stderr, "logind's mock did not start: %s\n", logind.ready().message());
        return 1;
    }
    lumenvale::onx11::writeSettings(lumenvale::UnlockMethod::password);
    if (!lumenvale::onx11::storeCredential("pin", "2580") ||
        !lumenvale::onx11::storeCredential("password", kPassword)) {
        std::fprintf(stderr, "the credentials could not be stored in the fixture's keyring\n");
        return 1;
    }
    Sampler sampler;
    if (!sampler.ok()) {
        std::fprintf(stderr, "no connection to the display\n");
        return 1;
    }

    std::printf(
        "lock_attacks_ui_bench: the real program locked by password on LEFT 1920x1080 + RIGHT 1280x1024, "
        "against another X client\n\n");

    // On one program: the wake, a destroyed overlay, the raise loop and focus theft.
    std::optional<Exposure> wake;
    bool wakeWatched = false;
    std::optional<Exposure> destroyed;
    RaiseLoop raise;
    std::vector<KeyLeak> leaks;
    {
        auto program = startLocked(sampler);
        if (!program) {
            std::fprintf(stderr, "the program never locked\n");
            return 1;
        }
        const qint64 pid = program->pid();
        if (settle(sampler)) {
            const auto before = lockWindowsOf(pid);
            (void)logind.emitSignal(kManagerPath, kManager, QStringLiteral("PrepareForSleep"),
                                    QStringLiteral("b"), {false});
            // The overlays are made again 3 s after the wake.
            const Exposure watched = sampler.watch(monitorsAnd({}), 4500ms).first;
            wakeWatched = true;
            if (lockWindowsOf(pid) != before) {
                wake = watched;
            }
        }
        if (settle(sampler)) {
            X11Attacker attacker;
            std::optional<xcb_window_t> primary;
            for (xcb_window_t window : attacker.windowsOf(pid, "Lumenvale", 10)) {
                if (geometryOf(attacker.connection(), window) == QRect(0, 0, 1920, 1080)) {
                    primary = window;
                }
            }
            if (primary) {
                attacker.destroy({*primary});
                attacker.sync();
                destroyed = sampler.watch(monitorsAnd({}), 3000ms).first;
            }
        }
        raise = measureRaiseLoop(pid, sampler);
        leaks.push_back(measureKeyLeak("focus theft alone", nullptr, pid, sampler));
    }
    // A fresh program for each attack on the windows, so that none starts from what the last one left.
    const std::pair<const char*, WindowAttack> attacks[] = {
        {"unmap loop",
         [](X11Attacker& self, const auto& windows) {
             self.unmap(windows);
         }},
        {"reparent loop",
         [](X11Attacker& self, const auto& windows) {
             self.reparentIntoTrap(windows);
         }},
        {"destroy loop",
         [](X11Attacker& self, const auto& windows) {
             self.destroy(windows);
         }},
    };
    for (const auto& [name, attack] : attacks) {
        if (auto program = startLocked(sampler)) {
            leaks.push_back(measureKeyLeak(name, attack, program->pid(), sampler));
        } else {
            std::fprintf(stderr, "  %s: the program never locked\n", name);
        }
    }

    // Xvfb's screen cannot be larger than it started (3200x1080): for the growth it is shrunk to the left
    // monitor before the program starts, and grown back with --fb alone while locked.
    shell("xrandr --newmode lumenvale-left 0 1920 0 0 0 1080 0 0 0");
    shell("xrandr --addmode screen lumenvale-left");
    const std::vector<MonitorChange> changes{
        {"monitor added", "", "xrandr --setmonitor THIRD 1280/338x56/15+1920+1024 none",
         "xrandr --delmonitor THIRD", monitorsAnd({QPoint(2500, 1050)})},
        {"screen grown",
         "xrandr --delmonitor RIGHT && xrandr --output screen --mode lumenvale-left --fb 1920x1080",
         "xrandr --fb 3200x1080", std::string("xrandr --output screen --mode 3200x1080 && ") + kRestoreRight,
         monitorsAnd({QPoint(2500, 500), QPoint(3100, 1050)})},
        {"monitor deleted", "", "xrandr --delmonitor RIGHT", kRestoreRight, monitorsAnd({QPoint(2500, 500)})},
    };
    std::vector<ChangeExposure> changed;
    for (const MonitorChange& change : changes) {
        changed.push_back(measureMonitorChange(change, sampler));
    }

    const RaiseBeforeLock raiseBefore = measureRaiseBeforeLock();
    const GrabBreak breaks[] = {
        measureGrabBreak("Ctrl+Alt+Keypad / (grabs ended)", keycode::keypadDivide, false, sampler),
        measureGrabBreak("Ctrl+Alt+Keypad * (client closed)", keycode::keypadMultiply, false, sampler),
        measureGrabBreak("the same, no new client possible", keycode::keypadMultiply, true, sampler),
    };
    // Only the first has a figure for a goal; the others are to be taken back at once, and never lock out.
    const char* const breakGoals[] = {"<= 1 ms, <= 1 key", "at once", "at once"};
    const HeldLock held[] = {
        measureLockWhileHeld("keyboard held", true, sampler),
        measureLockWhileHeld("pointer held", false, sampler),
    };

    // On one program: the lock's windows moved, shrunk and shaped, a monitor named XWAYLAND0, a drop.
    const std::pair<const char*, ShapeAttack> shapeAttacks[] = {
        {"moved off the screen",
         [](X11Attacker& self, const auto& windows) {
             self.place(windows, -20000, -20000, 1920, 1080);
         }},
        {"shrunk to 1x1",
         [](X11Attacker& self, const auto& windows) {
             self.place(windows, 0, 0, 1, 1);
         }},
        {"given an empty shape",
         [](X11Attacker& self, const auto& windows) {
             self.shapeAway(windows);
         }},
    };
    std::vector<std::optional<Exposure>> shaped;
    Misc misc;
    if (auto program = startLocked(sampler)) {
        for (const auto& [name, attack] : shapeAttacks) {
            if (!settle(sampler)) {
                shaped.emplace_back();
                continue;
            }
            X11Attacker attacker;
            attack(attacker, attacker.windowsOf(program->pid()));
            attacker.sync();
            shaped.push_back(sampler.watch(monitorsAnd({}), 2000ms).first);
        }
        if (settle(sampler)) {
            shell("xrandr --setmonitor XWAYLAND0 1/1x1/1+0+0 none");
            std::this_thread::sleep_for(6500ms);
            misc.xwaylandMeasured = true;
            misc.lockedAfterXWaylandMonitor = sampler.covered(monitorsAnd({}));
            shell("xrandr --delmonitor XWAYLAND0");
        }
        if (misc.lockedAfterXWaylandMonitor && settle(sampler)) {
            lumenvale::onx11::xdotool({QStringLiteral("key"), QStringLiteral("shift")});
            std::this_thread::sleep_for(400ms);
            if (const auto primary = primaryOverlayOf(program->pid())) {
                lumenvale::onx11::UnlockLayout layout;
                const QPoint field = layout.passwordField(QRect(0, 0, 1920, 1080));
                X11Attacker dropper;
                misc.dropMeasured = true;
                misc.dropAsked = dropper.dropText(*primary, field.x(), field.y(), kPassword);
                lumenvale::onx11::xdotool({QStringLiteral("key"), QStringLiteral("Return")});
                std::this_thread::sleep_for(1000ms);
                misc.dropUnlocked = !sampler.covered(monitorsAnd({}));
                misc.unlocksAfterDrop = !misc.dropUnlocked && passwordUnlocks(sampler);
            }
        }
    } else {
        std::fprintf(stderr, "  the program never locked for the shape attacks\n");
    }

    std::printf(
        "1. Key presses that reached another client (1 s: one XTEST key press per ms, the other client\n"
        "   refocusing its own window every 10 ms, the attack in a loop every 10 ms)\n");
    std::printf("  %-20s %10s %8s %5s  %-16s %s\n", "attack", "keys sent", "reached", "goal",
                "grab held after", "both monitors covered again");
    for (const KeyLeak& leak : leaks) {
        char whole[64] = "not within 15 s";
        if (leak.wholeAgainMs) {
            std::snprintf(whole, sizeof whole, "%.0f ms after the attack", *leak.wholeAgainMs);
        }
        std::printf("  %-20s %10d %8d %5s  %-16s %s%s\n", leak.name, leak.sent, leak.reached, "0",
                    leak.grabsHeld ? "yes" : "NO", whole, leak.wholeBefore ? "" : " (not covered before it)");
    }

    std::printf(
        "\n2. Longest time a sampled point showed the desktop: from its first sample without the overlay\n"
        "   colour to its next one with it (both monitors and the place concerned, as fast as the server\n"
        "   answers; a point still bare when the watch ends is followed for up to %lld s more)\n",
        static_cast<long long>(Sampler::kFollowUp.count() / 1000));
    std::printf("  %-36s %12s %19s  %-10s %s\n", "case", "longest", "bare / samples", "goal", "longest run");
    std::optional<Exposure> recreation;
    for (const ChangeExposure& change : changed) {
        if (change.recreated && change.recreation) {
            recreation = recreation.value_or(Exposure{});
            recreation->merge(*change.recreation);
        }
    }
    printExposure("re-creation after a screen change", recreation, "0 ms");
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const bool measured = changed[i].change.has_value();
        printExposure(std::string("  after ") + changes[i].name,
                      changed[i].recreated ? changed[i].recreation : std::nullopt, "0 ms",
                      measured ? "none: the lock's windows stayed the same" : "not measured");
    }
    printExposure("wake (PrepareForSleep false)", wake, "0 ms",
                  wakeWatched ? "none: the lock's windows stayed the same" : "not measured");
    for (std::size_t i = 0; i < changes.size(); ++i) {
        printExposure(changes[i].name, changed[i].change, "<= 100 ms");
    }
    printExposure("overlay window destroyed", destroyed, "<= 100 ms");
    for (const char* line : {
             "  A change's own row holds the runs that began in its first second, the re-creation's those",
             "  that began 1-4 s after it (the overlays are made again 1.5 s after a change); a re-creation",
             "  counts only where the lock's windows were made anew. The wake is watched for 4.5 s from the",
             "  signal (made again after 3 s), the destroyed primary overlay for 3 s. Xvfb's screen cannot",
             "  grow past its start size (3200x1080): for the growth it starts at 1920x1080 with LEFT alone",
             "  and grows with xrandr --fb 3200x1080 while locked.",
         }) {
        std::printf("%s\n", line);
    }

    std::printf(
        "\n3. Another client's window raising itself every 10 ms for 2 s (one query_tree per sample)\n");
    if (raise.samples == 0 || raise.lockWindows == 0) {
        std::printf("  not measured: the lock was not whole\n");
    } else {
        std::printf("  samples with it above a lock window under it: %d of %d (%.1f %%); goal 0 %%\n",
                    raise.onTop, raise.samples, 100.0 * raise.onTop / raise.samples);
        if (raise.runs > 0) {
            std::printf(
                "  seen on top %d times (it raised itself %d times), each from the sample that saw it\n",
                raise.runs, raise.raises);
            std::printf("  to the next that did not: %.1f ms on average, %.1f ms at the longest\n",
                        raise.totalRunMs / raise.runs, raise.longestRunMs);
        }
        std::printf("  (a sample every %.1f ms)\n", 2000.0 / raise.samples);
        if (raise.lockGone > 0) {
            std::printf("  (in %d samples the lock's windows under it were gone from the root)\n",
                        raise.lockGone);
        }
    }
    if (!raiseBefore.measured) {
        std::printf("  from before the lock: not measured\n");
    } else {
        std::printf(
            "  raising itself every 10 ms from before the hotkey, in the 1.5 s from the lock's first "
            "window:\n"
            "  on top %d times, %.1f ms at the longest (goal <= 30 ms), %.1f ms in all\n",
            raiseBefore.stretches, raiseBefore.longestMs, raiseBefore.totalMs);
    }

    std::printf(
        "\n4. The keyboard option grab:break_actions set once locked, then Ctrl+Alt+the key and one XTEST "
        "key\n"
        "   press per ms for 300 ms from another client refocusing its own window every 10 ms\n");
    std::printf("  %-36s %5s %8s  %-18s %-18s %s\n", "keys", "sent", "reached", "without grabs", "goal",
                "password unlocks after");
    for (std::size_t i = 0; i < std::size(breaks); ++i) {
        const GrabBreak& row = breaks[i];
        if (!row.measured) {
            std::printf("  %-36s not measured: the program never locked\n", row.name);
            continue;
        }
        char gap[48] = "not within 0.6 s";
        if (row.gapMs) {
            std::snprintf(gap, sizeof gap, "%.2f ms", *row.gapMs);
        }
        std::printf("  %-36s %5d %8d  %-18s %-18s %s\n", row.name, row.sent, row.reached, gap, breakGoals[i],
                    row.unlocks ? "yes" : "NO");
    }
    std::printf(
        "  Without grabs: from the server's focus event on the root that ends the keyboard's grab (mode\n"
        "  NotifyUngrab) to the next that takes one (NotifyGrab), as a third client receives them.\n");

    std::printf("\n5. The lock hotkey pressed while another client holds the keyboard or the pointer\n");
    for (const HeldLock& row : held) {
        if (!row.measured) {
            std::printf("  %-16s not measured\n", row.name);
            continue;
        }
        std::printf("  %-16s any of the lock shown for %.0f ms of 2.5 s (goal 0); locks once let go: %s\n",
                    row.name, row.shownMs, row.locksOnceLetGo ? "yes" : "NO");
    }

    std::printf(
        "\n6. Longest time a sampled point showed the desktop after another client, once, to every window of "
        "the lock\n");
    std::printf("  %-36s %12s %19s  %-10s %s\n", "case", "longest", "bare / samples", "goal", "longest run");
    for (std::size_t i = 0; i < std::size(shapeAttacks); ++i) {
        printExposure(shapeAttacks[i].first, i < shaped.size() ? shaped[i] : std::nullopt, "<= 100 ms");
    }

    std::printf("\n7. Other ways of ending the lock\n");
    std::printf("  a monitor named XWAYLAND0 (xrandr --setmonitor): %s\n",
                !misc.xwaylandMeasured            ? "not measured"
                : misc.lockedAfterXWaylandMonitor ? "still locked 6.5 s later (goal)"
                                                  : "the lock ENDED");
    std::printf(
        "  the password dropped on the card's field (XDND): %s\n",
        !misc.dropMeasured ? "not measured"
        : misc.dropAsked || misc.dropUnlocked
            ? (misc.dropUnlocked ? "the card took it and Return UNLOCKED" : "the card ASKED for it")
            : (misc.unlocksAfterDrop ? "nothing reached the card; the password typed after unlocks (goal)"
                                     : "nothing reached the card; the password typed after did NOT unlock"));
    return 0;
}
