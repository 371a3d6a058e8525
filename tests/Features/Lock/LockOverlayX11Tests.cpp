/*
 * Drives the lock overlay manager against a live X server with two monitors and checks the result
 * the way a user sees it, by reading pixels and window trees back through XCB. A fixture wires a
 * QtOverlayPlatform and a LockOverlayManager to a real blocking input capture, and each test calls
 * show() first and then checks colour, focus, stacking or mapping. Other clients are imitated with
 * separate XCB connections through Probe, and keys are sent with xdotool. Monitor changes run as
 * xrandr commands through sh, and the whole display is sampled while the overlays are rebuilt.
 */
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Features/Lock/LockOverlayManager.h"
#include "Features/Lock/LockOverlayView.h"
#include "Features/Lock/LockOverlayWindow.h"
#include "Features/Lock/QtOverlayPlatform.h"
#include "Platform/EventTapX11Support.h"
#include "Platform/X11/EventTapManager.h"
#include "Platform/X11/OverlayStackGuard.h"
#include "Platform/X11/X11Connection.h"
#include "Runtime/RuntimeDependencies.h"
#include "Services/InMemoryUserDefaults.h"
#include "Services/LiveOpacityManager.h"
#include "Services/LocalizationManager.h"
#include "support/BoundedProcess.h"

namespace lumenvale {
namespace {

using testing::Probe;
using testing::settle;
using testing::xdotool;

// The lock colour used by every test, which is about 51, 102, 153 in 8-bit channels.
const CodableColor kColor{0.2, 0.4, 0.6, 1.0};

// The -1 defaults mark a read that returned no pixel. Against kColor they fall far outside the
// tolerance.
struct Rgb {
    int red = -1;
    int green = -1;
    int blue = -1;
    // Each channel may differ by at most 2 from the colour scaled to 0..255. For example, green
    // 0.4 gives 102, so 100 to 104 match.
    bool near(const CodableColor& color) const {
        return std::abs(red - qRound(color.red * 255)) <= 2 &&
               std::abs(green - qRound(color.green * 255)) <= 2 &&
               std::abs(blue - qRound(color.blue * 255)) <= 2;
    }
};

// What the screen shows at a point of the root window.
Rgb pixelAt(int x, int y) {
    // Uses Qt's own XCB connection, so the image is read through the same connection the overlays
    // were created on.
    xcb_connection_t* connection = qtXcbConnection();
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, rootWindowOf(connection), x, y, 1, 1, ~0u),
        nullptr);
    Rgb rgb;
    // Anything shorter than three bytes, or a failed request, leaves the -1 defaults in place.
    if (image && xcb_get_image_data_length(image) >= 3) {
        const std::uint8_t* data = xcb_get_image_data(image);
        // The first pixel's bytes are read in blue, green, red order, so red is at index 2.
        rgb = {data[2], data[1], data[0]};
    }
    std::free(image);
    return rgb;
}

bool screenShows(const QRect& area, const CodableColor& color) {
    // Checks three spots: the centre, and 2 px inside the top-left and bottom-right corners. This
    // catches overlays that are offset or too small as well as ones that are missing.
    const QPoint points[] = {area.center(), area.topLeft() + QPoint(2, 2), area.bottomRight() - QPoint(2, 2)};
    for (const QPoint& point : points) {
        if (!pixelAt(point.x(), point.y()).near(color)) {
            return false;
        }
    }
    return true;
}

// Our client's windows that are mapped on screen.
std::vector<xcb_window_t> ourViewableWindows() {
    xcb_connection_t* connection = qtXcbConnection();
    const xcb_setup_t* setup = xcb_get_setup(connection);
    std::vector<xcb_window_t> result;
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, rootWindowOf(connection)), nullptr);
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        // The X server gives each client ids that share resource_id_base outside resource_id_mask.
        // Clearing the mask bits and comparing against the base keeps only windows this connection
        // created.
        if ((children[i] & ~setup->resource_id_mask) != setup->resource_id_base) {
            continue;
        }
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, children[i]), nullptr);
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
            attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT) {
            result.push_back(children[i]);
        }
        std::free(attributes);
    }
    std::free(tree);
    return result;
}

// Index of a window in the root's stacking order, bottom first; -1 when it is not there.
int stackIndex(xcb_connection_t* connection, xcb_window_t window) {
    // query_tree lists the root's children from bottom to top, so a child's position in that list
    // is its stacking rank.
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, rootWindowOf(connection)), nullptr);
    int index = -1;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        if (children[i] == window) {
            index = i;
        }
    }
    std::free(tree);
    return index;
}

// Runs through sh -c so that a command chained with && works as one call. Returns the exit status.
int shell(const char* command) {
    return testing::runToEnd(QStringLiteral("sh"), {QStringLiteral("-c"), QString::fromUtf8(command)});
}

// The overlay manager over the live X11 windows, with a blocking input capture of its own.
class LockOverlayX11 : public ::testing::Test {
protected:
    // Needs the xcb platform and exactly two screens. The monitor samples and the screen-count
    // checks below depend on that layout.
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName().toStdString(), "xcb");
        ASSERT_EQ(QGuiApplication::screens().size(), 2);
        QtOverlayPlatform::Dependencies d;
        d.eventTap = &tap;
        d.liveOpacity = &liveOpacity;
        d.localization = &localization;
        d.executor = fixture.executor;
        d.clock = std::make_shared<ContinuousClock>(fixture.executor);
        d.date = [] {
            return std::chrono::system_clock::now();
        };
        // The unlock code runs with the same ContinuousClock as the platform and manager, so all
        // three share one notion of time.
        d.unlockDependencies = withDependencies(
            DependencyValues::current(),
            [clock = d.clock](DependencyValues& values) { values.set<ContinuousClockKey>(clock); });
        platform = std::make_shared<QtOverlayPlatform>(d);
        manager = std::make_unique<LockOverlayManager>(platform, d.clock);
    }
    // Hides the overlays before stopping the input block, so no overlay is left up after the
    // capture has stopped.
    void TearDown() override {
        manager->hideAllOverlays();
        tap.stopBlocking();
    }

    // Turns off the clock and timer and uses full opacity, so every overlay pixel is exactly
    // kColor unless the hint is asked for.
    void show(bool hint = false) {
        manager->showLockScreen([hint](const ScreenPlacement& placement) {
            LockOverlayContent content;
            content.overlayColor = kColor;
            content.initialOverlayOpacity = 1.0;
            content.showClock = false;
            content.showTimer = false;
            content.showHintText = hint;
            content.customHintText = "Locked";
            content.placement = placement;
            return content;
        });
    }
    bool everyScreenShowsTheColour() const {
        for (QScreen* screen : QGuiApplication::screens()) {
            if (!screenShows(screen->geometry(), kColor)) {
                return false;
            }
        }
        return true;
    }
    // Returns the shown overlay window that targets the primary screen, or nullptr when none has
    // been shown yet.
    LockOverlayWindow* primaryWindow() const {
        for (QWidget* window : platform->shownWindows()) {
            auto* overlay = dynamic_cast<LockOverlayWindow*>(window);
            if (overlay && overlay->targetScreen() == QGuiApplication::primaryScreen()) {
                return overlay;
            }
        }
        return nullptr;
    }

    // Must stay declared before tap, because tap is built from fixture.dependencies() and members
    // are initialised in declaration order.
    testing::ManagerFixture fixture;
    EventTapManager tap{fixture.dependencies()};
    LiveOpacityManager liveOpacity;
    LocalizationManager localization{std::make_shared<InMemoryUserDefaults>(), "en_US.UTF-8"};
    std::shared_ptr<QtOverlayPlatform> platform;
    std::unique_ptr<LockOverlayManager> manager;
};

// Only this test starts the capture through fixture.start. The key sent by xdotool therefore has
// to reach the primary overlay through the grab.
TEST_F(LockOverlayX11, EveryMonitorShowsTheColourThePrimaryHasTheKeysAndHidingLeavesNothingMapped) {
    ASSERT_TRUE(fixture.start(tap).ok());
    show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return everyScreenShowsTheColour(); }, 3000));
    EXPECT_TRUE(tap.isOverlayVisible());
    EXPECT_EQ(tap.overlayScreenCount(), 2);

    LockOverlayWindow* primary = primaryWindow();
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(primary->geometry(), QGuiApplication::primaryScreen()->geometry());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == primary->windowHandle(); }, 3000))
        << "the primary overlay takes the focus under the grab";

    // A key goes through the input capture to the primary overlay and shows its panels.
    auto* view = dynamic_cast<LockOverlayView*>(primary->contentView());
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(xdotool({"key", "a"}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->showUnlockUI(); }, 3000));

    // The 200 ms settle lets the unmaps reach the server before the window tree is read.
    manager->hideAllOverlays();
    settle(200);
    EXPECT_TRUE(ourViewableWindows().empty());
    EXPECT_FALSE(tap.isOverlayVisible());
    EXPECT_EQ(tap.overlayScreenCount(), 0);
    EXPECT_FALSE(platform->stackGuard()->isRunning());
}

// A monitor that shows only the colour is filled by the X server: no window buffer of ours, yet it follows
// the opacity slider as the primary's view does.
TEST_F(LockOverlayX11, AMonitorThatShowsOnlyTheColourHasNoBufferOfOursAndFollowsTheOpacity) {
    show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return everyScreenShowsTheColour(); }, 3000));
    EXPECT_EQ(platform->shownWindows().size(), 1u) << "only the primary has a view";
    // The view syncs the live opacity to the lock's as it appears.
    ASSERT_TRUE(QTest::qWaitFor([&] { return primaryWindow() && primaryWindow()->contentView(); }, 3000));
    settle(100);

    // At 0.5 over the black behind the overlay, each channel halves. kColor becomes about 26, 51,
    // 77.
    liveOpacity.updateColorOpacity(0.5);
    const CodableColor half{kColor.red / 2, kColor.green / 2, kColor.blue / 2, 1.0};  // over nothing
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (QScreen* screen : QGuiApplication::screens()) {
                if (!screenShows(screen->geometry(), half)) {
                    return false;
                }
            }
            return true;
        },
        3000));
}

TEST_F(LockOverlayX11, ThePrimaryOverlayPaintsItsViewOverTheBackground) {
    show(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return everyScreenShowsTheColour(); }, 3000));
    // The hint's lock symbol sits in the middle of the primary screen, above the centre line.
    const QRect primary = QGuiApplication::primaryScreen()->geometry();
    const QPoint symbol = primary.center() - QPoint(0, 30);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Scans 21 points, 2 px apart, up to 20 px above and below the symbol position. It
            // passes as soon as any of them differs from the background.
            for (int dy = -20; dy <= 20; dy += 2) {
                if (!pixelAt(symbol.x(), symbol.y() + dy).near(kColor)) {
                    return true;
                }
            }
            return false;
        },
        3000))
        << "only the background shows: the view was never painted";
}

TEST_F(LockOverlayX11, AWindowAnotherClientMapsAboveIsCoveredAgainAtOnce) {
    show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return everyScreenShowsTheColour(); }, 3000));
    // The checked area is the 300 px square at 200,200 that this probe covers.
    Probe intruder(200, 200, 300);  // override-redirect, mapped on top
    ASSERT_TRUE(intruder.ok());
    xcb_connection_t* other = intruder.connection();
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_flush(other);
    EXPECT_TRUE(QTest::qWaitFor([&] { return screenShows(QRect(200, 200, 300, 300), kColor); }, 3000));

    // Raised again and again.
    for (int i = 0; i < 3; ++i) {
        // Each pass raises the intruder again. The colour must return, and the intruder's stacking
        // rank must end up below the primary overlay's.
        xcb_configure_window(other, intruder.window(), XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_flush(other);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return screenShows(QRect(200, 200, 300, 300), kColor) &&
                       stackIndex(other, intruder.window()) < stackIndex(other, primaryWindow()->winId());
            },
            3000));
    }
    EXPECT_GE(platform->stackGuard()->restackCount(), 3);
}

TEST_F(LockOverlayX11, AnOverlayUnmappedByAnotherClientIsMappedAgain) {
    show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return everyScreenShowsTheColour(); }, 3000));
    Probe other(0, 0, 1);
    ASSERT_TRUE(other.ok());
    // The unmap comes from a different client, so only the overlay code's own reaction can map the
    // windows again.
    for (QWidget* window : platform->shownWindows()) {
        xcb_unmap_window(other.connection(), static_cast<xcb_window_t>(window->winId()));
    }
    xcb_flush(other.connection());
    EXPECT_TRUE(QTest::qWaitFor([&] { return everyScreenShowsTheColour(); }, 3000));
}

TEST_F(LockOverlayX11, AnotherClientCannotCloseAnOverlay) {
    show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return everyScreenShowsTheColour(); }, 3000));
    Probe other(0, 0, 1);
    ASSERT_TRUE(other.ok());
    xcb_connection_t* connection = other.connection();
    const auto atom = [connection](const char* name) {
        return onx11::internAtom(connection, name);
    };
    const xcb_atom_t protocols = atom("WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = atom("WM_DELETE_WINDOW");
    const std::vector<QWidget*> windows = platform->shownWindows();
    ASSERT_FALSE(windows.empty());
    for (QWidget* window : windows) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = static_cast<xcb_window_t>(window->winId());
        message.type = protocols;
        message.data.data32[0] = deleteWindow;
        message.data.data32[1] = XCB_CURRENT_TIME;
        // An empty event mask with propagate 0 delivers the message to the client that created the
        // window. This is the same request a window manager sends when it asks a window to close.
        xcb_send_event(connection, 0, message.window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&message));
    }
    xcb_flush(connection);
    settle(500);
    for (QWidget* window : windows) {
        EXPECT_TRUE(window->isVisible());
    }
    EXPECT_TRUE(everyScreenShowsTheColour());
}

// One xrandr change. The name is the test suffix, command runs through sh, watched is an area the
// change affects, and screensAfter is the expected number of overlays afterwards.
struct MonitorChange {
    const char* name;
    const char* command;
    QRect watched;  // a place the change concerns, bare but for the lock
    int screensAfter;
};

class LockOverlayMonitors : public LockOverlayX11, public ::testing::WithParamInterface<MonitorChange> {};

// Before, during and after the change and the recreation that follows it, no moment shows the desktop:
// not on the monitors, not where a monitor appears or goes, not where none is.
TEST_P(LockOverlayMonitors, NoPartOfTheDisplayEverShowsTheDesktop) {
    const MonitorChange& change = GetParam();
    show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return everyScreenShowsTheColour(); }, 3000));
    // One point on each starting monitor, plus the centre of the area the change concerns.
    const std::vector<QPoint> samples{QPoint(480, 900), QPoint(1920 + 320, 880), change.watched.center()};
    // Counts the samples that do not show kColor at this moment.
    const auto bare = [&] {
        int count = 0;
        for (const QPoint& point : samples) {
            count += pixelAt(point.x(), point.y()).near(kColor) ? 0 : 1;
        }
        return count;
    };
    ASSERT_EQ(bare(), 0) << "covered before the change";

    ASSERT_EQ(shell(change.command), 0);
    int bareSamples = 0;
    int rounds = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(3500);
    // Busy-samples for 3.5 s while handing events to Qt, so that even a brief gap during
    // recreation is counted.
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents();
        bareSamples += bare();
        ++rounds;
    }
    EXPECT_EQ(bareSamples, 0) << "over " << rounds << " rounds of samples";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return manager->overlayWindows().size() == static_cast<std::size_t>(change.screensAfter); },
        3000));
    EXPECT_EQ(tap.overlayScreenCount(), change.screensAfter);
    EXPECT_EQ(bare(), 0);
}

// The setmonitor geometry is width/mm x height/mm + x + y. Added puts a 1280x56 strip at
// 1920,1024. Deleted checks that the area RIGHT leaves stays covered.
INSTANTIATE_TEST_SUITE_P(
    Cases, LockOverlayMonitors,
    ::testing::Values(
        MonitorChange{"Added", "xrandr --setmonitor THIRD 1280/338x56/15+1920+1024 none",
                      QRect(1920, 1024, 1280, 56), 3},
        MonitorChange{"ReplacedByATallerOne",
                      "xrandr --delmonitor RIGHT && xrandr --setmonitor WIDER 1280/338x1080/286+1920+0 none",
                      QRect(1920, 1024, 1280, 56), 2},
        MonitorChange{"Deleted", "xrandr --delmonitor RIGHT", QRect(1920, 0, 1280, 1024), 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumenvale
