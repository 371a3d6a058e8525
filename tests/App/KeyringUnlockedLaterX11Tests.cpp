// The real program started while the keyring is locked, whose start-up check therefore found no unlock
// method; the keyring is then unlocked by another program, as the user does at the desktop's prompt. A lock
// asked for afterwards asks the keyring again instead of refusing on what it found at start.

#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "App/LockedProgramX11.h"
#include "Services/LogFileWriter.h"
#include "support/LoginKeyring.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;
using onx11::clickAt;
using onx11::waitFor;

// How the user asks for the lock.
enum class Way { hotkey, menuItem };

class KeyringUnlockedLaterX11 : public testing::LockedProgramX11, public ::testing::WithParamInterface<Way> {
protected:
    // Whether a line of the program's log holds `text`.
    static bool programLogged(const std::string& text) {
        std::error_code error;
        for (const auto& entry :
             std::filesystem::directory_iterator(LogFileWriter::defaultLogDirectory(), error)) {
            std::ifstream file(entry.path());
            for (std::string line; std::getline(file, line);) {
                if (line.find(text) != std::string::npos) {
                    return true;
                }
            }
        }
        return false;
    }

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

// Fault mended: the lock was refused with "Please configure a PIN, Password, or enable fingerprint unlock",
// and the menu's Lock Screen stayed off, until the settings window was opened.
TEST_P(KeyringUnlockedLaterX11, ALockAsksTheKeyringAgainAndLocksWithThePINItHolds) {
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
    ASSERT_TRUE(waitFor([&] { return programLogged("Keychain access validation FAILED"); }, 30s));
    QTest::qWait(1000);

    ASSERT_TRUE(testing::unlockLoginKeyring());
    if (GetParam() == Way::hotkey) {
        lockWithTheHotkey();
    } else {
        const auto lock = menuItem("Lock Screen");
        ASSERT_TRUE(lock) << "the menu must offer to lock";
        trayItem->click(*lock);
        ASSERT_TRUE(waitFor([&] { return screen.everyMonitorShowsOverlay(); }, 10s))
            << "both monitors must show the overlay";
    }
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

INSTANTIATE_TEST_SUITE_P(Ways, KeyringUnlockedLaterX11, ::testing::Values(Way::hotkey, Way::menuItem),
                         [](const auto& info) {
                             return std::string(info.param == Way::hotkey ? "Hotkey" : "MenuItem");
                         });

}  // namespace
}  // namespace lumenvale
