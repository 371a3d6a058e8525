/*
 * Checks that the X display the tests run under shows two monitors as two separate Qt screens:
 * LEFT at 1920x1080 and RIGHT at 1280x1024 beside it. Screens are sorted by their x position
 * first, so the check does not depend on the order Qt lists them in.
 */
#include <QGuiApplication>
#include <QRect>
#include <QScreen>

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

namespace {

// Formats a rectangle as WxH+X+Y, e.g. 1280x1024+1920+0 for the right screen.
std::string describe(const QRect& r) {
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" + std::to_string(r.x()) + "+" +
           std::to_string(r.y());
}

TEST(XvfbHarness, ShowsEachMonitorAsItsOwnScreen) {
    ASSERT_EQ(QGuiApplication::platformName().toStdString(), "xcb");

    struct Expected {
        std::string name;
        std::string geometry;
    };
    const Expected expected[] = {{"LEFT", "1920x1080+0+0"}, {"RIGHT", "1280x1024+1920+0"}};

    QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2);
    std::sort(screens.begin(), screens.end(),
              [](const QScreen* a, const QScreen* b) { return a->geometry().x() < b->geometry().x(); });
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(screens[i]->name().toStdString(), expected[i].name);
        EXPECT_EQ(describe(screens[i]->geometry()), expected[i].geometry);
    }
}

}  // namespace
