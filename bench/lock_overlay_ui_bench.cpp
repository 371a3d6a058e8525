// The lock screen on a private Xvfb: how long after the lock hotkey every monitor shows the overlay (20
// runs each with 1, 2 and 3 monitors), how long a monitor added while locked shows the desktop (10 runs),
// and the resident memory of the locking process idle, locked, and after 200 lock/unlock cycles.
//
// The app shell is not part of this program: its locker process drives the overlay manager and the input
// capture directly, with the lock sequence's 50 ms pause before the overlay and 100 ms before the grab.
//
//   lock_overlay_ui_bench            runs everything and prints the figures
//   lock_overlay_ui_bench --locker   the locking process (started by the driver under its Xvfb)
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QApplication>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "App/LiveDependencies.h"
#include "Features/Lock/LockOverlayManager.h"
#include "Platform/QtMainExecutor.h"
#include "Platform/X11/CarbonHotkeyManager.h"
#include "Platform/X11/EventTapManager.h"
#include "Runtime/DependencyValues.h"
#include "Runtime/Spawn.h"
#include "support/LineProcess.h"
#include "support/ScreenProbe.h"

namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;
using lumenvale::CodableColor;
using lumenvale::onx11::pollUntil;

// One executable plays two roles, chosen by its first argument. As the locker, it is a Qt GUI
// process that reacts to the global hotkey and to lock, unlock and quit lines on standard input,
// and it reports each step as one line on standard output. As the driver, it starts one Xvfb per
// monitor count, lays out monitors with xrandr, launches itself with --locker under that display,
// waits on the locker's lines through Locker::expect, and times what the root window's pixels
// show. Overlay detection samples pixels for kColor, so the locker's content and the driver's
// probes must share this colour and the monitor size.
const CodableColor kColor{0.2, 0.4, 0.6, 1.0};
// Monitor i spans x from i*1920 to (i+1)*1920 on one screen 5760 pixels wide; the Xvfb screen
// size, setMonitors and every probe point derive from these two values.
constexpr int kMonitorWidth = 1920;
constexpr int kMonitorHeight = 1080;

// ---------------------------------------------------------------------------------------------------------
// The locker

int runLocker(int argc, char** argv) {
    // The locker puts windows on the display named by DISPLAY, so it builds a GUI application
    // object; the driver uses only QCoreApplication.
    QApplication app(argc, argv);
    auto executor = std::make_shared<lumenvale::QtMainExecutor>();
    // Runs before EventTapManager::shared and LockOverlayManager::shared are first called below.
    lumenvale::registerLiveDependencies(executor);
    lumenvale::DependencyValues::setProcessDefault(
        std::make_shared<lumenvale::DependencyValues>(lumenvale::DependencyContext::live));

    auto& tap = lumenvale::EventTapManager::shared();
    auto& overlays = lumenvale::LockOverlayManager::shared();
    // Guards lock against re-entry: a hotkey press or lock line arriving while locking or locked
    // does nothing, and only unlock sets unlocked again. The spawn callback sets locked whether
    // startBlocking succeeded or not, so after lock-failed a further lock is ignored until unlock.
    enum class State { unlocked, locking, locked } state = State::unlocked;
    // Handle of the background startBlocking task, kept so unlock can cancel it while the grab is
    // still pending.
    lumenvale::TaskHandle blocking;

    // stdout is a pipe to the driver and would otherwise be block-buffered, leaving the driver's
    // expect waiting for a line still sitting in the buffer.
    auto say = [](const char* line) {
        std::printf("%s\n", line);
        std::fflush(stdout);
    };
    auto lock = [&] {
        if (state != State::unlocked) {
            return;
        }
        state = State::locking;
        // The nested lambdas capture runLocker's locals by reference; this holds because
        // QApplication::exec runs inside runLocker, so those locals outlive every timer callback.
        QTimer::singleShot(50, &app, [&] {
            // The content uses full opacity so the desktop does not blend into the colour the
            // driver samples, and an end time five minutes after the lock starts.
            overlays.showLockScreen([](const lumenvale::ScreenPlacement& placement) {
                lumenvale::LockOverlayContent content;
                const auto now = std::chrono::system_clock::now();
                content.lockStartTime = now;
                content.lockEndTime = now + 5min;
                content.overlayColor = kColor;
                content.initialOverlayOpacity = 1.0;
                content.customHintText = "This screen is locked.";
                content.placement = placement;
                return content;
            });
            // The grab is started through spawn, whose completion callback reports the outcome as
            // locked or lock-failed.
            QTimer::singleShot(100, &app, [&] {
                blocking = lumenvale::spawn(
                    executor, [&tap] { return tap.startBlocking(); },
                    [&](auto result) {
                        state = State::locked;
                        say(result.ok() ? "locked" : "lock-failed");
                    });
            });
        });
    };
    // Has no state check and always answers unlocked, so every unlock line gets exactly one reply,
    // even when nothing was locked.
    auto unlock = [&] {
        blocking.cancel();
        overlays.hideAllOverlays();
        tap.stopBlocking();
        state = State::unlocked;
        say("unlocked");
    };

    // The hotkey and the lock command share one lambda, so both go through the same state guard
    // and the same delays.
    lumenvale::CarbonHotkeyManager::shared().registerLockHotkey(lock);
    // Commands arrive as newline-terminated lines, and one read may hold part of a line or several
    // lines.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // End of file, when the driver closes the pipe or exits, or a read error both end the
        // locker.
        if (got <= 0) {
            QApplication::quit();
            return;
        }
        // Partial input stays in pending until its newline arrives. For example, "lock\nunl" runs
        // lock and keeps "unl" for the next read. Unknown commands are dropped.
        pending.append(buffer, static_cast<std::size_t>(got));
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            const std::string command = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (command == "lock") {
                lock();
            } else if (command == "unlock") {
                unlock();
            } else if (command == "quit") {
                QApplication::quit();
            }
        }
    });
    // This is the first line the driver reads; the Locker constructor exits unless it is ready.
    say(lumenvale::CarbonHotkeyManager::shared().isLockHotkeyRegistered() ? "ready" : "no-hotkey");
    return QApplication::exec();
}

// ---------------------------------------------------------------------------------------------------------
// The driver

double ms(SteadyClock::duration d) {
    // Converts to fractional milliseconds, so 1500 µs gives 1.5.
    return std::chrono::duration<double, std::milli>(d).count();
}

// A private Xvfb as wide as three monitors.
class Xvfb {
public:
    // -displayfd 1 makes Xvfb pick a free display number and write it to its stdout, which is read
    // below to form ":N". The screen is 5760x1080 at depth 24, and -noreset keeps the server from
    // resetting when its last client disconnects.
    Xvfb() {
        process_.setProgram(QStringLiteral("Xvfb"));
        process_.setArguments(
            {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
             QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(3 * kMonitorWidth).arg(kMonitorHeight),
             QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.start();
        if (!process_.waitForStarted(10000)) {
            std::fprintf(stderr, "Xvfb does not start\n");
            std::exit(1);
        }
        // Each wait may take up to 10 s and ends once a whole line is readable.
        while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {
        }
        display_ = QStringLiteral(":") + QString::fromUtf8(process_.readLine()).trimmed();
    }
    // Asks the server to terminate and waits up to 5 s for it.
    ~Xvfb() {
        process_.terminate();
        process_.waitForFinished(5000);
    }
    QString display() const { return display_; }

private:
    QProcess process_;
    QString display_;
};

// The driver's own connection: sets monitors, presses keys through XTEST and reads pixels back.
class Screen {
public:
    // The connection and root window serve all XTEST input and pixel reads; a failed connection
    // ends the driver.
    explicit Screen(const QString& display)
        : display_(display), connection_(xcb_connect(display.toUtf8().constData(), nullptr)) {
        if (xcb_connection_has_error(connection_)) {
            std::fprintf(stderr, "cannot connect to %s\n", display.toUtf8().constData());
            std::exit(1);
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~Screen() { xcb_disconnect(connection_); }

    // A monitor named `name` at x, set with xrandr; the first one takes the real output, or Qt sees one more.
    // Answers when xrandr was started and when it had finished.
    std::pair<SteadyClock::time_point, SteadyClock::time_point> setMonitor(const char* name, int x,
                                                                           bool takeOutput) {
        // The geometry is pixels/millimetres for width and height plus the offset. For example,
        // x=3840 gives "1920/508x1080/286+3840+0".
        return xrandr({QStringLiteral("--setmonitor"), QString::fromUtf8(name),
                       QStringLiteral("%1/508x%2/286+%3+0").arg(kMonitorWidth).arg(kMonitorHeight).arg(x),
                       takeOutput ? QStringLiteral("screen") : QStringLiteral("none")});
    }
    void deleteMonitor(const char* name) {
        xrandr({QStringLiteral("--delmonitor"), QString::fromUtf8(name)});
    }

    // Every key is pressed before any is released, and releases go in reverse order, so the server
    // sees the chord held with L last. The flush sends the requests at once, so timing starts from
    // real delivery.
    void pressLockHotkey() {
        // Control, Alt, Super held, then L.
        const char* keys[] = {"Control_L", "Alt_L", "Super_L", "l"};
        std::vector<xcb_keycode_t> codes;
        for (const char* key : keys) {
            codes.push_back(keycodeOf(key));
        }
        for (xcb_keycode_t code : codes) {
            xcb_test_fake_input(connection_, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        }
        for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
            xcb_test_fake_input(connection_, XCB_KEY_RELEASE, *it, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        }
        xcb_flush(connection_);
    }

    // Whether the point shows the overlay colour.
    bool showsOverlay(int x, int y) { return lumenvale::onx11::pixelShows(connection_, root_, x, y, kColor); }
    // A point of each monitor away from the hint in the middle and the panels in the corners.
    bool monitorsShowOverlay(int monitors) {
        // Monitor i is sampled at (i*1920+480, 810). For example, monitor 2 is sampled at (4320,
        // 810).
        for (int i = 0; i < monitors; ++i) {
            if (!showsOverlay(i * kMonitorWidth + kMonitorWidth / 4, kMonitorHeight * 3 / 4)) {
                return false;
            }
        }
        return true;
    }
    // True only when no sampled point shows the colour; the driver uses it after unlock to start
    // each run from a bare screen.
    bool monitorsBare(int monitors) {
        for (int i = 0; i < monitors; ++i) {
            if (showsOverlay(i * kMonitorWidth + kMonitorWidth / 4, kMonitorHeight * 3 / 4)) {
                return false;
            }
        }
        return true;
    }

private:
    xcb_atom_t intern(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return atom;
    }
    // DISPLAY is set to the private server so xrandr never touches the user's own display. The two
    // timestamps bracket the whole xrandr process, so the server change falls between them. A
    // timeout or a non-zero exit ends the driver.
    std::pair<SteadyClock::time_point, SteadyClock::time_point> xrandr(const QStringList& arguments) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display_);
        process.setProcessEnvironment(environment);
        const auto started = SteadyClock::now();
        process.start(QStringLiteral("xrandr"), arguments);
        if (!process.waitForFinished(10000) || process.exitCode() != 0) {
            std::fprintf(stderr, "xrandr %s failed\n", arguments.join(QLatin1Char(' ')).toUtf8().constData());
            std::exit(1);
        }
        return {started, SteadyClock::now()};
    }
    // Turns the name into a keysym through the table, then scans the server's keyboard mapping for
    // the first keycode whose row holds that keysym in any column. It returns 0 when no keycode
    // carries it.
    xcb_keycode_t keycodeOf(const char* name) {
        // Xvfb's default map (evdev-like): these keysyms sit at fixed keycodes.
        static const std::pair<const char*, std::uint32_t> keysyms[] = {
            {"Control_L", 0xffe3}, {"Alt_L", 0xffe9}, {"Super_L", 0xffeb}, {"l", 0x006c}};
        std::uint32_t keysym = 0;
        for (const auto& [n, k] : keysyms) {
            if (std::strcmp(n, name) == 0) {
                keysym = k;
            }
        }
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        auto* mapping = xcb_get_keyboard_mapping_reply(
            connection_,
            xcb_get_keyboard_mapping(connection_, setup->min_keycode,
                                     setup->max_keycode - setup->min_keycode + 1),
            nullptr);
        xcb_keycode_t found = 0;
        if (mapping) {
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping);
            const int per = mapping->keysyms_per_keycode;
            // The reply is laid out in rows of per keysyms for each keycode. With per=7, keycode
            // min+2 occupies entries 14 to 20.
            for (int code = setup->min_keycode; code <= setup->max_keycode && !found; ++code) {
                for (int i = 0; i < per; ++i) {
                    if (syms[(code - setup->min_keycode) * per + i] == keysym) {
                        found = static_cast<xcb_keycode_t>(code);
                        break;
                    }
                }
            }
        }
        std::free(mapping);
        return found;
    }

    QString display_;
    xcb_connection_t* connection_;
    xcb_window_t root_;
};

// The locking process, talked to over its standard input and output.
class Locker : public lumenvale::onx11::LineProcess {
public:
    // Runs this same executable with --locker under the private display, and insists that its
    // first line is ready.
    Locker(const char* self, const QString& display)
        : LineProcess(QString::fromUtf8(self), {QStringLiteral("--locker")}, environmentFor(display)) {
        if (expect() != "ready") {
            std::fprintf(stderr, "the locker did not start\n");
            std::exit(1);
        }
    }
    // VmRSS is given in kB, so dividing by 1024 gives MB. For example, "VmRSS:   51200 kB" reads
    // as 50.0, because stod skips the spaces and stops at " kB". It returns 0 when no such line is
    // found.
    double residentMegabytes() const {
        std::ifstream status("/proc/" + std::to_string(pid()) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("VmRSS:", 0) == 0) {
                return std::stod(line.substr(6)) / 1024.0;
            }
        }
        return 0;
    }

private:
    // Forces Qt onto its xcb platform plugin and an X11 session type, so the locker draws on the
    // Xvfb named in DISPLAY, and points the state directory at a fixed /tmp path instead of the
    // user's own.
    static QProcessEnvironment environmentFor(const QString& display) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11"));
        // No bus: nothing of the developer's session is reached.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=/nonexistent"));
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
                           QStringLiteral("unix:path=/nonexistent"));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), QStringLiteral("/tmp/lumenvale-bench-state"));
        return environment;
    }
};

// Milliseconds for median and worst, and the count of runs that failed.
struct Figures {
    double median = 0;
    double worst = 0;
    int failed = 0;
};

// Takes samples by value so sorting leaves the caller's vector alone. For an even count the upper
// middle is used: 20 samples give index 10, the 11th smallest. An empty set yields zero times and
// keeps the failure count.
Figures summarise(std::vector<double> samples, int failed) {
    Figures figures;
    figures.failed = failed;
    if (samples.empty()) {
        return figures;
    }
    std::sort(samples.begin(), samples.end());
    figures.median = samples[samples.size() / 2];
    figures.worst = samples.back();
    return figures;
}

// M0 at x 0 takes the real output and M1 at 1920 and M2 at 3840 take none; count must not exceed
// the three names.
void setMonitors(Screen& screen, int count) {
    const char* names[] = {"M0", "M1", "M2"};
    for (int i = 0; i < count; ++i) {
        screen.setMonitor(names[i], i * kMonitorWidth, i == 0);
    }
}

// Each monitor count gets a fresh Xvfb, Screen and Locker, declared in that order. They are
// destroyed in reverse, so the server outlives its clients, and no monitor carries over to the
// next count.
int runDriver(const char* self) {
    std::printf(
        "lock_overlay_ui_bench: overlay colour on every monitor after the lock hotkey (XTEST), 20 runs\n");
    for (int monitors = 1; monitors <= 3; ++monitors) {
        Xvfb xvfb;
        Screen screen(xvfb.display());
        setMonitors(screen, monitors);
        Locker locker(self, xvfb.display());
        // Gives the locker time to settle before its idle memory is read.
        std::this_thread::sleep_for(500ms);
        const double idle = locker.residentMegabytes();

        std::vector<double> samples;
        int failed = 0;
        // Each run is timed from just before the XTEST press until every monitor shows the colour,
        // so the 50 ms pause is included. A timeout and a reply other than locked each add a
        // failure, so one run can count twice.
        for (int run = 0; run < 20; ++run) {
            const auto start = SteadyClock::now();
            screen.pressLockHotkey();
            const bool shown = pollUntil([&] { return screen.monitorsShowOverlay(monitors); }, 5000ms);
            const auto end = SteadyClock::now();
            if (shown) {
                samples.push_back(ms(end - start));
            } else {
                ++failed;
            }
            const std::string answer = locker.expect();
            if (answer != "locked") {
                ++failed;
            }
            locker.send("unlock");
            locker.expect();
            // The result is ignored; the wait only keeps the next press from starting while an
            // overlay is still visible.
            pollUntil([&] { return screen.monitorsBare(monitors); }, 5000ms);
            std::this_thread::sleep_for(100ms);
        }
        const Figures figures = summarise(samples, failed);
        std::printf("  %d monitor(s): median %.1f ms, worst %.1f ms%s\n", monitors, figures.median,
                    figures.worst, failed ? (" (" + std::to_string(failed) + " failed)").c_str() : "");

        // Memory and hot-plug figures are taken only with two monitors, which leaves the third
        // slot at x 3840 free for EXTRA.
        if (monitors != 2) {
            continue;
        }
        // Memory: idle, locked, and after 200 lock/unlock cycles.
        locker.send("lock");
        locker.expect();
        std::this_thread::sleep_for(500ms);
        const double locked = locker.residentMegabytes();
        locker.send("unlock");
        locker.expect();
        // Read right after the unlocked reply, with no settling pause.
        const double afterFirstCycles = locker.residentMegabytes();
        for (int cycle = 0; cycle < 200; ++cycle) {
            locker.send("lock");
            locker.expect();
            locker.send("unlock");
            locker.expect();
        }
        std::this_thread::sleep_for(500ms);
        const double afterCycles = locker.residentMegabytes();
        std::printf(
            "  resident memory (2 monitors): idle %.1f MB, locked %.1f MB, unlocked again %.1f MB, "
            "after 200 more cycles %.1f MB\n",
            idle, locked, afterFirstCycles, afterCycles);

        // A monitor added while locked: how long its area shows the desktop.
        locker.send("lock");
        locker.expect();
        std::this_thread::sleep_for(500ms);
        std::vector<double> gaps;
        std::vector<double> upperBounds;
        int bare = 0;
        // The gap measured from the end of xrandr is a lower estimate, and the one from its start
        // is an upper bound. A run never covered within 5 s counts as bare in both summaries.
        for (int run = 0; run < 10; ++run) {
            // The monitor exists by the time xrandr ends; it may exist a little before (never before it
            // started).
            const auto [started, finished] = screen.setMonitor("EXTRA", 2 * kMonitorWidth, false);
            const bool covered = pollUntil(
                [&] {
                    return screen.showsOverlay(2 * kMonitorWidth + kMonitorWidth / 4, kMonitorHeight * 3 / 4);
                },
                5000ms);
            if (covered) {
                const auto seen = SteadyClock::now();
                gaps.push_back(ms(seen - finished));
                upperBounds.push_back(ms(seen - started));
            } else {
                ++bare;
            }
            // Past the recreation and its debounce before the monitor goes again, and again after.
            std::this_thread::sleep_for(2200ms);
            screen.deleteMonitor("EXTRA");
            std::this_thread::sleep_for(2200ms);
        }
        const Figures gap = summarise(gaps, bare);
        const Figures bound = summarise(upperBounds, bare);
        std::printf(
            "  monitor added while locked, 10 runs: the desktop shows for median %.1f ms, worst %.1f ms "
            "after "
            "xrandr ends (at most %.1f / %.1f ms counted from its start)%s\n",
            gap.median, gap.worst, bound.median, bound.worst,
            bare ? (" (" + std::to_string(bare) + " never covered)").c_str() : "");
        locker.send("unlock");
        locker.expect();
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The locker role is chosen only when --locker is the first argument.
    if (argc > 1 && std::strcmp(argv[1], "--locker") == 0) {
        return runLocker(argc, argv);
    }
    // Line buffering makes each printed figure appear as soon as its line ends, even when the
    // output is piped.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCoreApplication app(argc, argv);
    return runDriver(argv[0]);
}
