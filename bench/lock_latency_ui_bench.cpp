// The lock as the user meets it, against the least a locker can do: the real program (a password stored)
// and a minimal locker written for this benchmark (one window over the whole screen, keyboard and pointer
// grabbed) run side by side on private Xvfb displays of 1, 2 and 3 monitors of 1920x1080. For each, the lock
// hotkey is pressed through XTEST and the time until no monitor shows a pixel of the desktop is taken from
// outside; median of 15, for the first lock after start and for later locks of one running process.
// With the program's trace on (LUMENVALE_TRACE=1), each step from the press to the covered screen is
// printed with its share, beside the overlay windows' creation and mapping as another X client sees them.
// Also the program's memory: idle, locked, and after 200 lock and unlock cycles.
//
//   tests/support/with-xvfb build/bench/lock_latency_ui_bench [--runs N] [--cycles N] [--monitors 1|2|3]
//                                                             [--program PATH]   (another build to compare)
//   lock_latency_ui_bench --minimal-locker   (started by the benchmark on its display)
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <poll.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/LineProcess.h"
#include "support/LumenvaleOnX11.h"

namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;
using lumenvale::onx11::pollUntil;

constexpr int kMonitorWidth = 1920;
constexpr int kMonitorHeight = 1080;
// The desktop: a colour neither locker paints.
constexpr std::uint32_t kDesktopPixel = 0xff00ff;
const std::string kPassword = "correct9horse7";

// Keysyms of the keys pressed here.
constexpr xcb_keysym_t kControl = 0xffe3, kAlt = 0xffe9, kSuper = 0xffeb, kShift = 0xffe1, kReturn = 0xff0d;
// The program's lock hotkey ends in L, the minimal locker's in K, so that both can run at once.
constexpr xcb_keysym_t kProgramLockKey = 'l', kMinimalLockKey = 'k', kEmergencyKey = 'u';

double ms(SteadyClock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

std::int64_t microsecondsOf(SteadyClock::time_point t) {
    return std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
}

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void fail(const std::string& why) {
    std::fprintf(stderr, "lock_latency_ui_bench: %s\n", why.c_str());
    std::exit(1);
}

// The keycode that types `keysym` unshifted, on `connection`'s keyboard map.
xcb_keycode_t keycodeOf(xcb_connection_t* connection, xcb_keysym_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto* mapping = xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, count), nullptr);
    xcb_keycode_t found = 0;
    if (mapping) {
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping);
        for (int code = 0; code < count && found == 0; ++code) {
            if (syms[code * mapping->keysyms_per_keycode] == keysym) {
                found = static_cast<xcb_keycode_t>(setup->min_keycode + code);
            }
        }
    }
    std::free(mapping);
    return found;
}

// ---------------------------------------------------------------------------------------------------------
// The minimal locker: on Control+Alt+Super+K one override-redirect window over the whole root, mapped, then
// both grabs; "unlock" on its standard input takes them away again.

int runMinimalLocker() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_keycode_t lockKey = keycodeOf(connection, kMinimalLockKey);
    constexpr std::uint16_t kModifiers = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
    constexpr std::uint16_t kIgnored[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                          XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
    for (std::uint16_t ignored : kIgnored) {
        xcb_grab_key(connection, 0, screen->root, kModifiers | ignored, lockKey, XCB_GRAB_MODE_ASYNC,
                     XCB_GRAB_MODE_ASYNC);
    }
    xcb_flush(connection);
    std::printf("ready\n");
    std::fflush(stdout);

    xcb_window_t window = XCB_WINDOW_NONE;
    auto lock = [&] {
        window = xcb_generate_id(connection);
        const std::uint32_t values[] = {screen->black_pixel, 1};
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0,
                          screen->width_in_pixels, screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(connection, window);
        xcb_flush(connection);
        bool keyboard = false;
        bool pointer = false;
        const auto end = SteadyClock::now() + 2s;
        while ((!keyboard || !pointer) && SteadyClock::now() < end) {
            if (!keyboard) {
                auto* reply =
                    xcb_grab_keyboard_reply(connection,
                                            xcb_grab_keyboard(connection, 0, window, XCB_CURRENT_TIME,
                                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                            nullptr);
                keyboard = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
                std::free(reply);
            }
            if (!pointer) {
                auto* reply = xcb_grab_pointer_reply(
                    connection,
                    xcb_grab_pointer(connection, 0, window, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                                     XCB_WINDOW_NONE, XCB_CURSOR_NONE, XCB_CURRENT_TIME),
                    nullptr);
                pointer = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
                std::free(reply);
            }
        }
        std::printf(keyboard && pointer ? "locked\n" : "lock-failed\n");
        std::fflush(stdout);
    };
    auto unlock = [&] {
        xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
        xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
        xcb_destroy_window(connection, window);
        window = XCB_WINDOW_NONE;
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        std::printf("unlocked\n");
        std::fflush(stdout);
    };

    std::string pending;
    pollfd fds[] = {{xcb_get_file_descriptor(connection), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    while (true) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            const auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
            if (event->response_type == XCB_KEY_PRESS && key->detail == lockKey &&
                window == XCB_WINDOW_NONE) {
                lock();
            }
            std::free(event);
        }
        if (xcb_connection_has_error(connection) || ::poll(fds, 2, -1) < 0) {
            return 1;
        }
        if (fds[1].revents != 0) {
            char buffer[64];
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0) {
                return 0;
            }
            pending.append(buffer, static_cast<std::size_t>(got));
            for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
                const std::string command = pending.substr(0, end);
                pending.erase(0, end + 1);
                if (command == "unlock" && window != XCB_WINDOW_NONE) {
                    unlock();
                } else if (command == "quit") {
                    return 0;
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// The display

// A private Xvfb of `monitors` monitors side by side, its root painted in the desktop colour.
class Display {
public:
    explicit Display(int monitors) : monitors_(monitors) {
        xvfb_.setProgram(QStringLiteral("Xvfb"));
        xvfb_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                            QStringLiteral("0"),
                            QStringLiteral("%1x%2x24").arg(monitors * kMonitorWidth).arg(kMonitorHeight),
                            QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
        xvfb_.setStandardErrorFile(QProcess::nullDevice());
        xvfb_.start();
        if (!xvfb_.waitForStarted(10000)) {
            fail("Xvfb does not start");
        }
        while (!xvfb_.canReadLine() && xvfb_.waitForReadyRead(10000)) {
        }
        name_ = QStringLiteral(":") + QString::fromUtf8(xvfb_.readLine()).trimmed();
        for (int i = 0; i < monitors; ++i) {
            // The first monitor takes the real output, or Qt sees one more.
            xrandr({QStringLiteral("--setmonitor"), QStringLiteral("M%1").arg(i),
                    QStringLiteral("%1/508x%2/286+%3+0")
                        .arg(kMonitorWidth)
                        .arg(kMonitorHeight)
                        .arg(i * kMonitorWidth),
                    i == 0 ? QStringLiteral("screen") : QStringLiteral("none")});
        }
    }
    ~Display() {
        xvfb_.terminate();
        xvfb_.waitForFinished(5000);
    }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    const QString& name() const { return name_; }
    int monitors() const { return monitors_; }

    // The environment of a program started on this display, with the fixture's buses and home.
    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), name_);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11"));
        environment.remove(QStringLiteral("XAUTHORITY"));
        return environment;
    }

private:
    void xrandr(const QStringList& arguments) const {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(QStringLiteral("xrandr"), arguments);
        if (!process.waitForFinished(10000) || process.exitCode() != 0) {
            fail("xrandr " + arguments.join(QLatin1Char(' ')).toStdString() + " failed");
        }
    }

    int monitors_;
    QProcess xvfb_;
    QString name_;
};

// The benchmark's own client of the display: presses keys through XTEST, reads pixels back, and notes when
// windows are created and mapped on the root.
class Probe {
public:
    explicit Probe(const Display& display)
        : connection_(xcb_connect(display.name().toUtf8().constData(), nullptr)),
          monitors_(display.monitors()) {
        if (xcb_connection_has_error(connection_)) {
            fail("cannot connect to " + display.name().toStdString());
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const std::uint32_t values[] = {kDesktopPixel, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
        xcb_change_window_attributes(connection_, root_, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        xcb_clear_area(connection_, 0, root_, 0, 0, 0, 0);
        sync();
        for (int i = 0; i < monitors_; ++i) {
            const int x = i * kMonitorWidth;
            // Away from the hint or card in the middle and the panels in the top corners.
            for (const auto& [dx, dy] :
                 {std::pair{480, 810}, {1440, 810}, {960, 1040}, {960, 40}, {40, 540}}) {
                samples_.emplace_back(x + dx, dy);
            }
        }
    }
    ~Probe() { xcb_disconnect(connection_); }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    // How many sample points show the desktop; all requests go out before the first reply is read.
    int desktopSamples() {
        std::vector<xcb_get_image_cookie_t> cookies;
        cookies.reserve(samples_.size());
        for (const auto& [x, y] : samples_) {
            cookies.push_back(xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_,
                                            static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 1, 1,
                                            ~0u));
        }
        int desktop = 0;
        for (const auto& cookie : cookies) {
            auto* image = xcb_get_image_reply(connection_, cookie, nullptr);
            if (image && xcb_get_image_data_length(image) >= 3) {
                const std::uint8_t* pixel = xcb_get_image_data(image);
                const std::uint32_t rgb = (pixel[2] << 16) | (pixel[1] << 8) | pixel[0];
                desktop += rgb == kDesktopPixel ? 1 : 0;
            }
            std::free(image);
        }
        noteWindows();
        return desktop;
    }
    bool covered() { return desktopSamples() == 0; }
    bool bare() { return desktopSamples() == static_cast<int>(samples_.size()); }

    // Holds Control, Alt and Super down and makes sure the server has them.
    void holdLockModifiers() {
        for (xcb_keysym_t keysym : {kControl, kAlt, kSuper}) {
            fake(XCB_KEY_PRESS, keysym);
        }
        sync();
    }
    void releaseLockModifiers() {
        for (xcb_keysym_t keysym : {kSuper, kAlt, kControl}) {
            fake(XCB_KEY_RELEASE, keysym);
        }
        xcb_flush(connection_);
    }
    // Presses the key that completes a chord held with holdLockModifiers; answers the moment it left.
    SteadyClock::time_point press(xcb_keysym_t keysym) {
        windowsSince_ = {};
        const auto sent = SteadyClock::now();
        fake(XCB_KEY_PRESS, keysym);
        xcb_flush(connection_);
        fake(XCB_KEY_RELEASE, keysym);
        xcb_flush(connection_);
        return sent;
    }
    void tap(xcb_keysym_t keysym) {
        fake(XCB_KEY_PRESS, keysym);
        fake(XCB_KEY_RELEASE, keysym);
        sync();
    }
    void type(const std::string& text) {
        for (char c : text) {
            tap(static_cast<xcb_keysym_t>(c));
            std::this_thread::sleep_for(3ms);
        }
    }

    // When windows were created and mapped on the root since the last press, as this client learnt of it.
    struct WindowTimes {
        std::vector<SteadyClock::time_point> created;
        std::vector<SteadyClock::time_point> mapped;
    };
    const WindowTimes& windowsSincePress() {
        noteWindows();
        return windowsSince_;
    }

private:
    void fake(std::uint8_t type, xcb_keysym_t keysym) {
        auto found = keycodes_.find(keysym);
        if (found == keycodes_.end()) {
            found = keycodes_.emplace(keysym, keycodeOf(connection_, keysym)).first;
        }
        xcb_test_fake_input(connection_, type, found->second, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    void sync() {
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    void noteWindows() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            const auto now = SteadyClock::now();
            switch (event->response_type & 0x7f) {
                case XCB_CREATE_NOTIFY:
                    if (reinterpret_cast<xcb_create_notify_event_t*>(event)->override_redirect) {
                        windowsSince_.created.push_back(now);
                    }
                    break;
                case XCB_MAP_NOTIFY:
                    if (reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect) {
                        windowsSince_.mapped.push_back(now);
                    }
                    break;
            }
            std::free(event);
        }
    }

    xcb_connection_t* connection_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    int monitors_;
    std::vector<std::pair<int, int>> samples_;
    std::map<xcb_keysym_t, xcb_keycode_t> keycodes_;
    WindowTimes windowsSince_;
};

// ---------------------------------------------------------------------------------------------------------
// The two lockers

struct Memory {
    double rss = 0;  // MB
    double pss = 0;  // MB
    int threads = 0;
    int libraries = 0;  // shared objects mapped
};

Memory memoryOf(qint64 pid) {
    Memory memory;
    const std::string proc = "/proc/" + std::to_string(pid);
    std::ifstream status(proc + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            memory.rss = std::stod(line.substr(6)) / 1024.0;
        } else if (line.rfind("Threads:", 0) == 0) {
            memory.threads = std::stoi(line.substr(8));
        }
    }
    std::ifstream rollup(proc + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);) {
        if (line.rfind("Pss:", 0) == 0) {
            memory.pss = std::stod(line.substr(4)) / 1024.0;
        }
    }
    std::ifstream maps(proc + "/maps");
    std::set<std::string> libraries;
    for (std::string line; std::getline(maps, line);) {
        if (const auto path = line.find('/');
            path != std::string::npos && line.find(".so", path) != std::string::npos) {
            libraries.insert(line.substr(path));
        }
    }
    memory.libraries = static_cast<int>(libraries.size());
    return memory;
}

// A step of the program's trace: when, and what.
struct Stamp {
    std::int64_t microseconds;
    std::string step;
};

// The real program, started as a user starts it, with its trace on and read from the file its standard
// error goes to.
class Program {
public:
    Program(const Display& display, const QString& path, const QString& traceFile)
        : traceFile_(traceFile.toStdString()) {
        QProcessEnvironment environment = display.environment();
        environment.insert(QStringLiteral("LUMENVALE_TRACE"), QStringLiteral("1"));
        process_.setProcessEnvironment(environment);
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.setStandardErrorFile(traceFile);
        process_.start(path, {});
        if (!process_.waitForStarted(10000)) {
            fail("the program does not start");
        }
    }
    ~Program() {
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    qint64 pid() const { return process_.processId(); }

    // The stamps written since the last call.
    std::vector<Stamp> newStamps() {
        std::ifstream file(traceFile_);
        file.seekg(offset_);
        std::vector<Stamp> stamps;
        for (std::string line; std::getline(file, line);) {
            if (file.eof()) {
                break;  // a line still being written
            }
            offset_ += static_cast<std::streamoff>(line.size() + 1);
            std::istringstream fields(line);
            std::string tag;
            Stamp stamp;
            if (fields >> tag >> stamp.microseconds && tag == "lumenvale-trace") {
                fields >> std::ws;
                std::getline(fields, stamp.step);
                stamps.push_back(std::move(stamp));
            }
        }
        seen_.insert(seen_.end(), stamps.begin(), stamps.end());
        return stamps;
    }
    // Waits until `step` is stamped at or after `since`.
    bool waitForStep(const std::string& step, SteadyClock::time_point since,
                     std::chrono::milliseconds limit) {
        return pollUntil([&] { return stampOf(step, since).has_value(); }, limit);
    }
    std::optional<std::int64_t> stampOf(const std::string& step, SteadyClock::time_point since,
                                        int occurrence = 1) {
        newStamps();
        int found = 0;
        for (const Stamp& stamp : seen_) {
            if (stamp.step == step && stamp.microseconds >= microsecondsOf(since) && ++found == occurrence) {
                return stamp.microseconds;
            }
        }
        return std::nullopt;
    }

private:
    QProcess process_;
    std::string traceFile_;
    std::streamoff offset_ = 0;
    std::vector<Stamp> seen_;
};

class MinimalLocker : public lumenvale::onx11::LineProcess {
public:
    MinimalLocker(const Display& display, const char* self)
        : LineProcess(QString::fromUtf8(self), {QStringLiteral("--minimal-locker")}, display.environment()) {
        if (expect() != "ready") {
            fail("the minimal locker does not start");
        }
    }
};

// ---------------------------------------------------------------------------------------------------------
// One lock, timed

// What the breakdown follows, in the order of the sequence: steps of the program's trace (the first or the
// last of them when there is one per monitor) and the overlay windows as the probe saw them.
struct Milestone {
    const char* label;
    const char* step;         // none: a window event of the probe
    bool lastOfThem = false;  // of those of every monitor
};
const Milestone kMilestones[] = {
    {"hotkey reached the root store (lock hotkey pressed)", "lock hotkey pressed"},
    {"lock requested", "lock requested"},
    {"grab-breaking keys checked", "grab-breaking keys checked"},
    {"lock effect started", "lock effect started"},
    {"keyring: PIN read", "keyring pin read"},
    {"keyring: password read", "keyring password read"},
    {"credentials cached", "credentials cached"},
    {"50 ms later: overlay notification posted", "overlay notification posted"},
    {"first overlay window created (X)", nullptr},
    {"first overlay window mapped (X)", nullptr},
    {"last overlay window mapped (X)", nullptr, true},
    {"overlay notification handled", "overlay notification handled"},
    {"first overlay view building", "overlay view building"},
    {"last overlay view built", "overlay view built", true},
    {"first colour painted", "overlay colour painted"},
};
constexpr int kCreatedMilestone = 8;

// A lock of the program: the time to cover every monitor, and every milestone's time after the press.
struct ProgramLock {
    std::optional<double> covered;
    std::vector<std::optional<double>> milestones;
    std::optional<double> blocking;
    std::optional<double> completed;
};

ProgramLock lockProgram(Probe& probe, Program& program, int monitors) {
    ProgramLock result;
    probe.holdLockModifiers();
    const auto pressed = probe.press(kProgramLockKey);
    probe.releaseLockModifiers();
    if (pollUntil([&] { return probe.covered(); }, 5000ms)) {
        result.covered = ms(SteadyClock::now() - pressed);
    }
    program.waitForStep("lock completed", pressed, 5000ms);
    const auto after = [&](std::optional<std::int64_t> stamp) -> std::optional<double> {
        if (!stamp) {
            return std::nullopt;
        }
        return static_cast<double>(*stamp - microsecondsOf(pressed)) / 1000.0;
    };
    const auto sincePress = [&](const std::vector<SteadyClock::time_point>& times,
                                bool last) -> std::optional<double> {
        const std::size_t index = last ? static_cast<std::size_t>(monitors) - 1 : 0;
        return index < times.size() ? std::optional<double>(ms(times[index] - pressed)) : std::nullopt;
    };
    const Probe::WindowTimes& windows = probe.windowsSincePress();
    for (int i = 0; i < static_cast<int>(std::size(kMilestones)); ++i) {
        const Milestone& milestone = kMilestones[i];
        if (milestone.step) {
            result.milestones.push_back(
                after(program.stampOf(milestone.step, pressed, milestone.lastOfThem ? monitors : 1)));
        } else if (i == kCreatedMilestone) {
            result.milestones.push_back(sincePress(windows.created, false));
        } else {
            result.milestones.push_back(sincePress(windows.mapped, milestone.lastOfThem));
        }
    }
    result.blocking = after(program.stampOf("input blocking started", pressed));
    result.completed = after(program.stampOf("lock completed", pressed));
    return result;
}

// Types the password on the card; with the emergency hotkey when that did not unlock.
bool unlockProgram(Probe& probe) {
    probe.tap(kShift);  // the card comes up
    std::this_thread::sleep_for(400ms);
    probe.type(kPassword);
    probe.tap(kReturn);
    if (pollUntil([&] { return probe.bare(); }, 5000ms)) {
        return true;
    }
    for (int i = 0; i < 3; ++i) {
        probe.holdLockModifiers();
        probe.press(kEmergencyKey);
        probe.releaseLockModifiers();
        std::this_thread::sleep_for(100ms);
    }
    pollUntil([&] { return probe.bare(); }, 5000ms);
    return false;
}

std::optional<double> lockMinimal(Probe& probe, MinimalLocker& locker) {
    probe.holdLockModifiers();
    const auto pressed = probe.press(kMinimalLockKey);
    probe.releaseLockModifiers();
    std::optional<double> covered;
    if (pollUntil([&] { return probe.covered(); }, 5000ms)) {
        covered = ms(SteadyClock::now() - pressed);
    }
    if (const std::string answer = locker.expect(); answer != "locked") {
        std::fprintf(stderr, "the minimal locker did not lock: \"%s\"\n", answer.c_str());
        return std::nullopt;
    }
    return covered;
}

void unlockMinimal(Probe& probe, MinimalLocker& locker) {
    locker.send("unlock");
    locker.expect();
    pollUntil([&] { return probe.bare(); }, 5000ms);
}

// ---------------------------------------------------------------------------------------------------------
// The runs

struct Options {
    QString program = QStringLiteral(LUMENVALE_PROGRAM);
    int runs = 15;
    int cycles = 200;
    std::vector<int> monitors = {1, 2, 3};
};

std::optional<double> medianOf(const std::vector<ProgramLock>& locks,
                               const std::function<std::optional<double>(const ProgramLock&)>& field) {
    std::vector<double> values;
    for (const ProgramLock& lock : locks) {
        if (auto value = field(lock)) {
            values.push_back(*value);
        }
    }
    return values.empty() ? std::nullopt : std::optional<double>(median(values));
}

// Each milestone's median time after the press, in the order they came, with the time since the one
// before and its share of the time to cover every monitor; what comes after that, without a share.
void printBreakdown(const char* title, const std::vector<ProgramLock>& locks) {
    const auto covered = medianOf(locks, [](const ProgramLock& l) { return l.covered; });
    if (!covered) {
        return;
    }
    std::vector<std::pair<double, std::string>> rows;
    for (std::size_t i = 0; i < std::size(kMilestones); ++i) {
        if (auto at = medianOf(locks, [i](const ProgramLock& l) { return l.milestones[i]; })) {
            rows.emplace_back(*at, kMilestones[i].label);
        }
    }
    rows.emplace_back(*covered, "EVERY MONITOR COVERED (probe)");
    if (auto at = medianOf(locks, [](const ProgramLock& l) { return l.blocking; })) {
        rows.emplace_back(*at, "input blocking started");
    }
    if (auto at = medianOf(locks, [](const ProgramLock& l) { return l.completed; })) {
        rows.emplace_back(*at, "lock completed");
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::printf("    %s: ms after the press, step since the row above, share of the %.1f ms\n", title,
                *covered);
    double previous = 0;
    for (const auto& [at, label] : rows) {
        if (at <= *covered) {
            std::printf("      %7.1f  +%6.1f  %5.1f %%  %s\n", at, at - previous,
                        100.0 * (at - previous) / *covered, label.c_str());
        } else {
            std::printf("      %7.1f  +%6.1f           %s\n", at, at - previous, label.c_str());
        }
        previous = at;
    }
}

void printMemory(const char* label, const std::vector<Memory>& samples) {
    std::vector<double> rss, pss, threads, libraries;
    for (const Memory& memory : samples) {
        rss.push_back(memory.rss);
        pss.push_back(memory.pss);
        threads.push_back(memory.threads);
        libraries.push_back(memory.libraries);
    }
    std::printf("    %-24s RSS %5.1f MB, PSS %5.1f MB, %2.0f threads, %3.0f shared objects\n", label,
                median(rss), median(pss), median(threads), median(libraries));
}

void runMonitors(int monitors, const Options& options, const char* self, const QString& traceFile) {
    Display display(monitors);
    Probe probe(display);
    std::printf("\n%d monitor%s of %dx%d\n", monitors, monitors == 1 ? "" : "s", kMonitorWidth,
                kMonitorHeight);

    // The first lock after start: a new process each run, the two lockers in turn.
    std::vector<ProgramLock> firstLocks;
    std::vector<double> firstMinimal;
    std::vector<Memory> locked;
    int programFailures = 0;
    for (int run = 0; run < options.runs; ++run) {
        {
            const auto started = SteadyClock::now();
            Program program(display, options.program, traceFile);
            if (!program.waitForStep("lock hotkey registered", started, 30s)) {
                fail("the program never registered its lock hotkey");
            }
            std::this_thread::sleep_for(1s);  // its start-up work done, as when the user locks later
            firstLocks.push_back(lockProgram(probe, program, monitors));
            std::this_thread::sleep_for(500ms);
            locked.push_back(memoryOf(program.pid()));
            programFailures += unlockProgram(probe) ? 0 : 1;
        }
        {
            MinimalLocker locker(display, self);
            if (auto covered = lockMinimal(probe, locker)) {
                firstMinimal.push_back(*covered);
            }
            unlockMinimal(probe, locker);
        }
    }

    // Later locks: one process of each, a lock of one and then of the other.
    std::vector<ProgramLock> laterLocks;
    std::vector<double> laterMinimal;
    const auto started = SteadyClock::now();
    Program program(display, options.program, traceFile);
    MinimalLocker locker(display, self);
    if (!program.waitForStep("lock hotkey registered", started, 30s)) {
        fail("the program never registered its lock hotkey");
    }
    // Idle: past the start-up, with what lives only for a while (worker threads, timers) gone.
    std::this_thread::sleep_for(15s);
    const Memory idle = memoryOf(program.pid());
    lockProgram(probe, program, monitors);  // the first lock, not counted here
    programFailures += unlockProgram(probe) ? 0 : 1;
    for (int run = 0; run < options.runs; ++run) {
        std::this_thread::sleep_for(300ms);
        laterLocks.push_back(lockProgram(probe, program, monitors));
        std::this_thread::sleep_for(200ms);
        programFailures += unlockProgram(probe) ? 0 : 1;
        std::this_thread::sleep_for(300ms);
        if (auto covered = lockMinimal(probe, locker)) {
            laterMinimal.push_back(*covered);
        }
        unlockMinimal(probe, locker);
    }

    const auto coveredOf = [](const std::vector<ProgramLock>& locks) {
        std::vector<double> values;
        for (const ProgramLock& lock : locks) {
            if (lock.covered) {
                values.push_back(*lock.covered);
            }
        }
        return values;
    };
    const auto row = [](const char* label, const std::vector<double>& program,
                        const std::vector<double>& minimal) {
        const double a = median(program);
        const double b = median(minimal);
        std::printf(
            "  %-12s lumenvale %6.1f ms, minimal locker %6.1f ms, ratio %5.1f  (%zu and %zu covered)\n",
            label, a, b, b > 0 ? a / b : 0.0, program.size(), minimal.size());
    };
    std::printf("  hotkey to every monitor covered, medians of %d:\n", options.runs);
    row("first lock", coveredOf(firstLocks), firstMinimal);
    row("later locks", coveredOf(laterLocks), laterMinimal);
    if (programFailures > 0) {
        std::printf("  (%d unlocks by password failed and needed the emergency hotkey)\n", programFailures);
    }
    std::printf("  breakdown of the program's lock:\n");
    printBreakdown("first lock after start", firstLocks);
    printBreakdown("later locks", laterLocks);
    std::printf("  memory of the program:\n");
    printMemory("idle, 15 s after start", {idle});
    printMemory("locked (median)", locked);

    if (options.cycles > 0 && monitors == 2) {
        const Memory before = memoryOf(program.pid());
        int failures = 0;
        for (int cycle = 0; cycle < options.cycles; ++cycle) {
            std::this_thread::sleep_for(300ms);  // the unlock's clean-up done, as between the runs above
            if (!lockProgram(probe, program, monitors).covered) {
                ++failures;
            }
            failures += unlockProgram(probe) ? 0 : 1;
        }
        std::this_thread::sleep_for(1s);
        const Memory after = memoryOf(program.pid());
        const std::string label = "over " + std::to_string(options.cycles) + " lock cycles";
        std::printf("    %-24s RSS %5.1f -> %5.1f MB, PSS %5.1f -> %5.1f MB, %d -> %d threads%s\n",
                    label.c_str(), before.rss, after.rss, before.pss, after.pss, before.threads,
                    after.threads,
                    failures ? (" (" + std::to_string(failures) + " cycles failed)").c_str() : "");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--minimal-locker") == 0) {
        return runMinimalLocker();
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!std::getenv("DISPLAY") || !std::getenv("LUMENVALE_TEST_FIXTURE_DIR")) {
        std::fprintf(stderr, "run it under the x11 fixture: tests/support/with-xvfb %s\n", argv[0]);
        return 2;
    }
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--runs") == 0) {
            options.runs = std::max(1, std::atoi(argv[i + 1]));
        } else if (std::strcmp(argv[i], "--cycles") == 0) {
            options.cycles = std::max(0, std::atoi(argv[i + 1]));
        } else if (std::strcmp(argv[i], "--program") == 0) {
            options.program = QString::fromLocal8Bit(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--monitors") == 0) {
            options.monitors = {std::clamp(std::atoi(argv[i + 1]), 1, 3)};
        }
    }
    QApplication app(argc, argv);
    lumenvale::onx11::writeSettings(lumenvale::UnlockMethod::password);
    if (!lumenvale::onx11::storeCredential("password", kPassword)) {
        fail("the password could not be stored in the fixture's keyring");
    }
    QTemporaryDir traces;
    const QString traceFile = traces.filePath(QStringLiteral("trace.log"));

    std::printf(
        "lock_latency_ui_bench: the lock hotkey (XTEST) to no desktop pixel on any monitor, the real "
        "program (a password stored) against a minimal locker (one window, both grabs)\n");
    for (int monitors : options.monitors) {
        runMonitors(monitors, options, argv[0], traceFile);
    }
    return 0;
}
