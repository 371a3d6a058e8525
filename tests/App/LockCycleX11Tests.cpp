// The whole lock and unlock cycle of the real program on the fixture's two monitors: the lock hotkey, the
// overlays, input kept from another client, wrong and right entries on the lock screen and in the unlock
// sheet, and the emergency hotkey. Input goes through XTEST only.

#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "App/TrayPanel.h"
#include "Platform/EventTapX11Support.h"
#include "support/LumenvaleOnX11.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;
using onx11::clickAt;
using onx11::Screen;
using onx11::waitFor;
using testing::Probe;

const QRect kPrimary(0, 0, 1920, 1080);
const std::string kPIN = "2580";
const std::string kPassword = "correct-Horse9";

class LockCycleX11 : public ::testing::Test {
protected:
    // The program with a credential stored and the settings written, ready once its menu offers to lock
    // (its checks have run; the lock hotkey is registered before them).
    void start(UnlockMethod method) {
        ASSERT_TRUE(screen.ok());
        ASSERT_TRUE(probe.ok());
        ASSERT_TRUE(tray.ready());
        onx11::writeSettings(method);
        ASSERT_TRUE(onx11::storeCredential("pin", kPIN));
        if (method == UnlockMethod::password) {
            ASSERT_TRUE(onx11::storeCredential("password", kPassword));
        }
        program.emplace(QStringLiteral(LUMENVALE_PROGRAM));
        ASSERT_TRUE(waitFor([&] { return menuItem("Lock Screen").has_value(); }, 30s))
            << "the program never offered to lock";
    }

    // The id of the tray menu's enabled item labelled `label`, as a panel reads it.
    std::optional<int> menuItem(const std::string& label) {
        if (!trayItem) {
            const auto services = testing::registeredItems();
            if (services.isEmpty()) {
                return std::nullopt;
            }
            trayItem = testing::itemAt(services.last());
            if (!trayItem) {
                return std::nullopt;
            }
        }
        for (const auto& node : trayItem->shownItems()) {
            if (node.label() == label && node.enabled()) {
                return node.id;
            }
        }
        return std::nullopt;
    }

    void lockWithTheHotkey() {
        ASSERT_EQ(onx11::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+super+l")}), 0);
        ASSERT_TRUE(waitFor([&] { return screen.everyMonitorShowsOverlay(); }, 10s))
            << "both monitors must show the overlay";
    }

    // Another client gets neither keys nor clicks, and cannot take the keyboard or the pointer.
    void expectProbeGetsNothing() {
        QTest::qWait(1500);  // the grabs follow the overlays by 100 ms; a loaded machine takes longer
        probe.takeInput();
        onx11::xdotool({QStringLiteral("mousemove"), QStringLiteral("250"), QStringLiteral("250")});
        onx11::xdotool({QStringLiteral("key"), QStringLiteral("x")});
        QTest::qWait(300);
        EXPECT_EQ(probe.takeInput(), 0) << "input reached another client while locked";
        EXPECT_EQ(probe.grabKeyboard(), XCB_GRAB_STATUS_ALREADY_GRABBED);
        EXPECT_EQ(probe.grabPointer(), XCB_GRAB_STATUS_ALREADY_GRABBED);
    }

    void expectUnlocked() {
        EXPECT_TRUE(waitFor([&] { return screen.noMonitorShowsOverlay(); }, 10s))
            << "an overlay is still up on a monitor";
        QTest::qWait(300);
        probe.takeInput();
        clickAt(QPoint(250, 250));
        onx11::xdotool({QStringLiteral("key"), QStringLiteral("x")});
        EXPECT_TRUE(waitFor([&] { return probe.takeInput() >= 4; }, 3s)) << "the probe must get input again";
        probe.ungrab();
    }

    // The tray's Unlock item, clicked as a panel clicks it: the sheet comes up over the primary overlay.
    std::optional<QRect> openTheSheet() {
        std::optional<int> unlock;
        if (!waitFor([&] { return (unlock = menuItem("Unlock")).has_value(); }, 10s)) {
            ADD_FAILURE() << "the menu offers no Unlock item while locked";
            return std::nullopt;
        }
        trayItem->click(*unlock);
        std::optional<QRect> sheet;
        waitFor(
            [&] {
                sheet = Screen::windowOf(program->pid(), QStringLiteral("Unlock"));
                return sheet.has_value();
            },
            10s);
        return sheet;
    }

    // Opens the sheet and waits for it to show the hint of three failed attempts, which a sheet of the same
    // method without it would not: it stands that much taller.
    std::optional<QRect> openSheetWithHint(UnlockMethod method) {
        if (!openTheSheet()) {
            return std::nullopt;
        }
        const QSize withHint = layout.sheet(method, 3).size;
        const QSize withoutHint = layout.sheet(method, 0).size;
        EXPECT_NE(withHint, withoutHint);
        std::optional<QRect> shown;
        const bool hinted = waitFor(
            [&] {
                shown = Screen::windowOf(program->pid(), QStringLiteral("Unlock"));
                return shown && shown->size() == withHint;
            },
            5s);
        EXPECT_TRUE(hinted) << "the sheet must show the hint after three failures: "
                            << (shown ? shown->height() : -1) << " high, " << withHint.height()
                            << " with the hint, " << withoutHint.height() << " without";
        return hinted ? shown : std::nullopt;
    }

    // Types `text` and Return on the keyboard, as the user would.
    static void typeAndReturn(const std::string& text) {
        onx11::xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
                        QString::fromStdString(text)});
        onx11::xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        QTest::qWait(300);
    }

    Screen screen;
    Probe probe{100, 100, 300};
    testing::DBusMockProcess tray{testing::watcherMock()};
    std::optional<testing::Item> trayItem;
    std::optional<onx11::Program> program;
    onx11::UnlockLayout layout;
};

TEST_F(LockCycleX11, WrongPINsOnThePadShowTheHintAndTheRightOneUnlocks) {
    start(UnlockMethod::pin);
    lockWithTheHotkey();
    expectProbeGetsNothing();

    // A click brings the card up; three wrong PINs on its pad.
    clickAt(QPoint(300, 1000));
    QTest::qWait(600);
    for (int failures = 0; failures < 3; ++failures) {
        for (int i = 0; i < 4; ++i) {
            clickAt(layout.panelKey(kPrimary, 1, failures));
        }
        QTest::qWait(300);
        ASSERT_TRUE(screen.everyMonitorShowsOverlay()) << "a wrong PIN unlocked";
    }

    // The sheet shares the lock's failed attempts: it opens with the hint the third failure raised.
    const auto shown = openSheetWithHint(UnlockMethod::pin);
    ASSERT_TRUE(shown);
    ASSERT_TRUE(screen.everyMonitorShowsOverlay());
    const auto keys = layout.sheet(UnlockMethod::pin, 3).keys;
    for (char digit : kPIN) {
        clickAt(shown->topLeft() + keys.at(static_cast<std::size_t>(digit - '0')));
    }
    expectUnlocked();
}

TEST_F(LockCycleX11, WrongPasswordsTypedOnTheCardShowTheHintAndTheRightOneUnlocks) {
    start(UnlockMethod::password);
    lockWithTheHotkey();
    expectProbeGetsNothing();

    // A key brings the card up with its field focused.
    onx11::xdotool({QStringLiteral("key"), QStringLiteral("shift")});
    QTest::qWait(600);
    for (const char* wrong : {"wrong-Horse1", "wrong-Horse2", "wrong-Horse3"}) {
        typeAndReturn(wrong);
        ASSERT_TRUE(screen.everyMonitorShowsOverlay()) << "a wrong password unlocked";
    }

    ASSERT_TRUE(openSheetWithHint(UnlockMethod::password));
    // Escape closes the sheet and gives the keyboard back to the card.
    onx11::xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(waitFor([&] { return !Screen::windowOf(program->pid(), QStringLiteral("Unlock")); }, 5s));

    typeAndReturn(kPassword);
    expectUnlocked();
}

TEST_F(LockCycleX11, TheEmergencyHotkeyPressedThreeTimesUnlocks) {
    start(UnlockMethod::pin);
    lockWithTheHotkey();
    expectProbeGetsNothing();
    for (int press = 0; press < 3; ++press) {
        onx11::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+super+u")});
        QTest::qWait(150);
    }
    expectUnlocked();
}

}  // namespace
}  // namespace lumenvale
