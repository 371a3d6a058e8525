// The live keyboard layout: what each key position types in the layout the X server has loaded, followed
// across setxkbmap.

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "Models/HotkeyDisplay.h"
#include "Platform/Keyboard/LiveKeyboardLayoutClient.h"
#include "Runtime/DependencyValues.h"
#include "support/BoundedProcess.h"

namespace lumenvale {
namespace {

int setxkbmap(const QString& layout) {
    return testing::runToEnd(QStringLiteral("setxkbmap"), {layout});
}

std::string symbolAt(const KeyboardLayoutClient& layout, std::int64_t keyCode) {
    return layout.keySymbol(keyCode).value_or("(none)");
}

// The server tells of a new map by an event: the answer changes once the application has read it.
bool waitForSymbol(const KeyboardLayoutClient& layout, std::int64_t keyCode, const std::string& expected) {
    return QTest::qWaitFor([&] { return symbolAt(layout, keyCode) == expected; }, 5000);
}

TEST(KeyboardLayoutX11, EachPositionIsNamedByWhatItTypesInTheLoadedLayout) {
    ASSERT_EQ(setxkbmap(QStringLiteral("us")), 0);
    const KeyboardLayoutClient layout = makeLiveKeyboardLayoutClient();
    EXPECT_EQ(symbolAt(layout, 32), "U");
    EXPECT_EQ(symbolAt(layout, 16), "Y");
    EXPECT_EQ(symbolAt(layout, 42), "\\");
    EXPECT_EQ(symbolAt(layout, 49), "(none)") << "the space bar types no symbol";
    EXPECT_EQ(symbolAt(layout, 111), "(none)");

    ASSERT_EQ(setxkbmap(QStringLiteral("de")), 0);
    ASSERT_TRUE(waitForSymbol(layout, 16, "Z")) << symbolAt(layout, 16);
    EXPECT_EQ(symbolAt(layout, 6), "Y");
    EXPECT_EQ(symbolAt(layout, 33), "Ü");
    EXPECT_EQ(symbolAt(layout, 50), "^") << "a dead key, named by its accent";

    ASSERT_EQ(setxkbmap(QStringLiteral("ru")), 0);
    ASSERT_TRUE(waitForSymbol(layout, 32, "Г")) << symbolAt(layout, 32);

    // The names the settings window shows.
    DependencyScope scope(withDependencies(
        DependencyValues::current(), [&](DependencyValues& d) { d.set<KeyboardLayoutClientKey>(layout); }));
    EXPECT_EQ(hotkeyDisplayText(0x1C0000, 32), "Ctrl+Alt+Super+Г");
    EXPECT_EQ(hotkeyDisplayText(0x1C0000, 111), "Ctrl+Alt+Super+F12");
}

}  // namespace
}  // namespace lumenvale
