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
//      windows while that window raises itself every 10 ms for 2 s.
// The cases that change the monitors and each attack on the windows get a fresh program, started on the
// fixture's two monitors.
//
//   tests/support/with-xvfb build/bench/lock_attacks_ui_bench
#include <xcb/xcb.h>

#include <QApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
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

constexpr std::uint8_t kKeyA = 38;  // evdev keycode of the A key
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

// One key press (and its release) per millisecond through XTEST, for `duration`; answers how many.
int typeStream(std::chrono::milliseconds duration) {
    X11Attacker typist;
    const auto start = SteadyClock::now();
    int sent = 0;
    for (auto next = start; next - start < duration; next += 1ms) {
        std::this_thread::sleep_until(next);
        typist.typeKey(kKeyA);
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
    leak.sent = typeStream(1000ms);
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
        !lumenvale::onx11::storeCredential("password", "correct-Horse9")) {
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
    return 0;
}
