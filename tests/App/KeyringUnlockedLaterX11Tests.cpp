// The real program started while the keyring is locked, whose start-up check therefore found no unlock
// method; the keyring is then unlocked by another program, as the user does at the desktop's prompt. A lock
// asked for afterwards asks the keyring again instead of refusing on what it found at start.

#include <QTest>

#include <gtest/gtest.h>

#include <string>

#include "App/LockedProgramX11.h"
#include "support/LoginKeyring.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;
using onx11::clickAt;
using onx11::waitFor;

class KeyringUnlockedLaterX11 : public testing::LockedProgramX11 {
protected:
    // Whether the tray's menu shows an item labelled `label`, enabled or not.
    bool menuShows(const std::string& label) {
        if (!menuItem(label, true)) {
            return false;
        }
        for (const auto& node : trayItem->shownItems()) {
            if (node.label() == label) {
                return true;
            }
        }
        return false;
    }
};

// Fault mended: the lock was refused with "Please configure a PIN, Password, or enable fingerprint unlock"
// until the settings window was opened.
TEST_F(KeyringUnlockedLaterX11, ALockAsksTheKeyringAgainAndLocksWithThePINItHolds) {
    ASSERT_TRUE(screen.ok());
    ASSERT_TRUE(probe.ok());
    ASSERT_TRUE(tray.ready());
    onx11::writeSettings(UnlockMethod::pin);
    ASSERT_TRUE(onx11::storeCredential("pin", testing::kProgramPIN));
    ASSERT_TRUE(testing::lockLoginKeyring());
    program.emplace(QStringLiteral(LUMENVALE_PROGRAM));
    ASSERT_TRUE(waitFor([&] { return menuShows("Set up an unlock method in Settings first"); }, 30s))
        << "the start-up check must find the locked keyring without a method";
    // Nothing can answer the keyring's prompts here, and gnome-keyring aborts when the keyring is unlocked
    // while it still handles a failed one: the start-up's own keyring calls end first.
    ASSERT_TRUE(waitFor(
        [&] { return onx11::programLog().find("Keychain access validation FAILED") != std::string::npos; },
        30s));
    QTest::qWait(1000);

    ASSERT_TRUE(testing::unlockLoginKeyring());
    lockWithTheHotkey();
    expectProbeGetsNothing();

    // The lock took the PIN from the keyring as it is now: that PIN unlocks.
    clickAt(QPoint(300, 1000));
    QTest::qWait(600);
    for (char digit : testing::kProgramPIN) {
        clickAt(layout.panelKey(testing::kPrimaryMonitor, digit - '0', 0));
    }
    expectUnlocked();
    EXPECT_TRUE(menuItem("Lock Screen").has_value());
    EXPECT_FALSE(menuShows("Set up an unlock method in Settings first"));
}

}  // namespace
}  // namespace lumenvale
