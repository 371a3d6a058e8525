// The unlock as the user meets it: the real program locked on the x11 fixture's two monitors, a PIN of four
// digits clicked on the lock screen's pad through XTEST, and the time from the last digit's click to the
// moment no monitor shows a pixel of the overlay any more (the display is not dimmed). 20 runs; prints the
// median, the fastest and the slowest.
//
//   tests/support/with-xvfb build/bench/unlock_ui_bench
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/LumenvaleOnX11.h"

namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;
using lumenvale::onx11::pollUntil;
using lumenvale::onx11::Screen;

const QRect kPrimary(0, 0, 1920, 1080);
const std::string kPIN = "2580";

// Clicks through XTEST on a connection of our own, so that the time of the last digit is the time its
// press left for the server, not that of a helper process starting.
class Clicker {
public:
    Clicker() : connection_(xcb_connect(nullptr, nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~Clicker() { xcb_disconnect(connection_); }

    void moveTo(QPoint point) {
        xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_,
                            static_cast<std::int16_t>(point.x()), static_cast<std::int16_t>(point.y()), 0);
        sync();
    }
    // Press and release; returns once both have reached the server.
    void click() {
        xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(connection_);
    }
    void clickAt(QPoint point) {
        moveTo(point);
        click();
        sync();
    }

private:
    void sync() {
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

    xcb_connection_t* connection_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
};

// Every fifth pixel row and column of a coarse grid over both monitors, away from the card in the middle
// (it goes with the overlay) and the panels in the corners.
bool anyOverlayPixel(const Screen& screen) {
    const QRect monitors[] = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    for (const QRect& monitor : monitors) {
        for (int i = 1; i <= 3; ++i) {
            const int x = monitor.left() + monitor.width() * i / 4;
            const int y = monitor.top() + monitor.height() * 7 / 8;
            if (screen.showsOverlay(x, y)) {
                return true;
            }
        }
        if (screen.showsOverlay(monitor.left() + monitor.width() / 8, monitor.top() + monitor.height() / 2)) {
            return true;
        }
    }
    return false;
}

void pressLockHotkey() {
    lumenvale::onx11::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+super+l")});
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!std::getenv("DISPLAY") || !std::getenv("LUMENVALE_TEST_FIXTURE_DIR")) {
        std::fprintf(stderr, "run it under the x11 fixture: tests/support/with-xvfb %s\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    lumenvale::onx11::writeSettings(lumenvale::UnlockMethod::pin);
    if (!lumenvale::onx11::storeCredential("pin", kPIN)) {
        std::fprintf(stderr, "the PIN could not be stored in the fixture's keyring\n");
        return 1;
    }
    lumenvale::onx11::UnlockLayout layout;
    std::vector<QPoint> keys;
    for (int digit = 0; digit <= 9; ++digit) {
        keys.push_back(layout.panelKey(kPrimary, digit, 0));
    }

    Screen screen;
    Clicker clicker;
    lumenvale::onx11::Program program(QStringLiteral(LUMENVALE_PROGRAM));
    // The first lock once the program's start-up checks have run (a request before them is refused).
    std::this_thread::sleep_for(3s);
    bool ready = false;
    for (int attempt = 0; attempt < 10 && !ready; ++attempt) {
        pressLockHotkey();
        ready = pollUntil([&] { return screen.everyMonitorShowsOverlay(); }, 3000ms);
    }
    if (!ready) {
        std::fprintf(stderr, "the program never locked\n");
        return 1;
    }

    std::printf(
        "unlock_ui_bench: last PIN digit (XTEST click) to no overlay pixel on either monitor, 20 runs\n");
    std::vector<double> samples;
    int failed = 0;
    for (int run = 0; run < 20; ++run) {
        if (run > 0) {
            pressLockHotkey();
            if (!pollUntil([&] { return screen.everyMonitorShowsOverlay(); }, 5000ms)) {
                ++failed;
                continue;
            }
        }
        std::this_thread::sleep_for(400ms);  // the grabs, 100 ms after the overlays
        clicker.clickAt(QPoint(300, 1000));  // the card comes up
        std::this_thread::sleep_for(600ms);
        for (std::size_t i = 0; i + 1 < kPIN.size(); ++i) {
            clicker.clickAt(keys.at(static_cast<std::size_t>(kPIN[i] - '0')));
        }
        clicker.moveTo(keys.at(static_cast<std::size_t>(kPIN.back() - '0')));
        std::this_thread::sleep_for(200ms);
        const auto start = SteadyClock::now();
        clicker.click();
        const bool gone = pollUntil([&] { return !anyOverlayPixel(screen); }, 5000ms);
        const auto end = SteadyClock::now();
        if (gone) {
            samples.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        } else {
            ++failed;
        }
        std::this_thread::sleep_for(500ms);
    }
    if (samples.empty()) {
        std::printf("  no run unlocked (%d failed)\n", failed);
        return 1;
    }
    std::sort(samples.begin(), samples.end());
    std::printf("  median %.1f ms, fastest %.1f ms, slowest %.1f ms%s\n", samples[samples.size() / 2],
                samples.front(), samples.back(),
                failed ? (" (" + std::to_string(failed) + " runs failed)").c_str() : "");
    return 0;
}
