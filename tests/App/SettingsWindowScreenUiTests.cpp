// The settings window on a screen with less room than the page asks for: a 1920 × 1080 panel at 192 dpi,
// which Qt shows as 960 × 540 at a device pixel ratio of 2.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include "App/SettingsWindowFixture.h"
#include "Components/StyledButton.h"
#include "support/QtOffscreenScreens.h"

namespace lumenvale {
namespace {

using testing::SettingsWindowFixture;

const testing::OffscreenScreens hiDpiPanel(
    "SettingsWindowOnAHiDpiScreen",
    R"({"screens": [{"name": "panel", "x": 0, "y": 0, "width": 1920, "height": 1080,
                     "logicalDpi": 192, "logicalBaseDpi": 96, "dpr": 1}]})");

// Fault mended: at 192 dpi the window opened 720 points (1440 pixels) high on a 1080-pixel panel.
TEST(SettingsWindowOnAHiDpiScreen, TheWindowFitsTheScreenAndThePageScrollsToItsEnd) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_EQ(screen->devicePixelRatio(), 2.0) << "the suite's screen is in place";
    const int room = screen->availableGeometry().height();
    ASSERT_EQ(room, 540);

    SettingsWindowFixture f({{"pin", "2580"}});
    f.show();
    ASSERT_EQ(f.window->currentContent(), f.page());
    EXPECT_LE(f.window->height(), room);
    EXPECT_LE(f.window->minimumHeight(), room);
    EXPECT_EQ(f.window->width(), 500);
    f.window->resize(500, 2000);
    EXPECT_LE(f.window->height(), room) << "nor can it be made taller than the screen";

    // The last control of the page can be scrolled into view.
    QScrollArea* scroll = f.page()->scrollArea();
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    f.settle();
    auto* exportButton = f.page()->findChild<StyledButton*>("exportButton");
    ASSERT_NE(exportButton, nullptr);
    const QRect shown(exportButton->mapTo(f.window.get(), QPoint(0, 0)), exportButton->size());
    EXPECT_TRUE(f.window->rect().contains(shown)) << "the export button lies inside the window";
}

TEST(SettingsWindowOnAHiDpiScreen, TheFirstRunSetUpFitsTooWithItsButtonsInReach) {
    SettingsWindowFixture f;
    f.show();
    ASSERT_NE(f.setup(), nullptr);
    EXPECT_LE(f.window->height(), QGuiApplication::primaryScreen()->availableGeometry().height());
    int buttons = 0;
    for (auto* button : f.setup()->findChildren<StyledButton*>()) {
        if (!button->isVisible()) {
            continue;
        }
        ++buttons;
        SCOPED_TRACE(button->text().toStdString());
        const QRect shown(button->mapTo(f.window.get(), QPoint(0, 0)), button->size());
        EXPECT_TRUE(f.window->rect().contains(shown));
    }
    EXPECT_GT(buttons, 0);
}

}  // namespace
}  // namespace lumenvale
