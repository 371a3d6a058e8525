// The whole lock and unlock cycle of the real program on the fixture's two monitors: the lock hotkey, the
// overlays, input kept from another client, wrong and right entries on the lock screen and in the unlock
// sheet, and the emergency hotkey. Input goes through XTEST only.

#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "App/LockedProgramX11.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;
using onx11::clickAt;
using onx11::Screen;
using onx11::waitFor;
using testing::Probe;

const QRect kPrimary = testing::kPrimaryMonitor;
const std::string kPIN = testing::kProgramPIN;
const std::string kPassword = testing::kProgramPassword;

class LockCycleX11 : public testing::LockedProgramX11 {
protected:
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
