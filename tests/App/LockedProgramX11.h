#pragma once

// The real program locked on the fixture's two monitors, driven as a user and a panel drive it: a
// credential stored, the lock hotkey pressed through XTEST, the tray's menu read and clicked over D-Bus,
// and another client (the probe) that had the focus and counts what input reaches it.

#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "App/TrayPanel.h"
#include "Platform/EventTapX11Support.h"
#include "support/LumenvaleOnX11.h"

namespace lumenvale::testing {

inline const QRect kPrimaryMonitor(0, 0, 1920, 1080);
inline const std::string kProgramPIN = "2580";
inline const std::string kProgramPassword = "correct-Horse9";

class LockedProgramX11 : public ::testing::Test {
protected:
    // The program with a credential stored and the settings written, ready once its menu offers to lock
    // (its checks have run; the lock hotkey is registered before them).
    void start(UnlockMethod method) {
        ASSERT_TRUE(screen.ok());
        ASSERT_TRUE(probe.ok());
        ASSERT_TRUE(tray.ready());
        onx11::writeSettings(method);
        ASSERT_TRUE(onx11::storeCredential("pin", kProgramPIN));
        if (method == UnlockMethod::password) {
            ASSERT_TRUE(onx11::storeCredential("password", kProgramPassword));
        }
        program.emplace(QStringLiteral(LUMENVALE_PROGRAM));
        ASSERT_TRUE(
            onx11::waitFor([&] { return menuItem("Lock Screen").has_value(); }, std::chrono::seconds(30)))
            << "the program never offered to lock";
    }

    // The id of the tray menu's item labelled `label`, as a panel reads it: only an enabled and shown one,
    // unless `any`.
    std::optional<int> menuItem(const std::string& label, bool any = false) {
        if (!trayItem) {
            const auto services = registeredItems();
            if (services.isEmpty()) {
                return std::nullopt;
            }
            trayItem = itemAt(services.last());
            if (!trayItem) {
                return std::nullopt;
            }
        }
        if (any) {
            if (const auto root = trayItem->layout()) {
                for (const auto& node : root->children) {
                    if (node.label() == label) {
                        return node.id;
                    }
                }
            }
            return std::nullopt;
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
        ASSERT_TRUE(
            onx11::waitFor([&] { return screen.everyMonitorShowsOverlay(); }, std::chrono::seconds(10)))
            << "both monitors must show the overlay";
    }

    // Another client gets neither keys nor clicks, and cannot take the keyboard or the pointer. The key
    // typed goes into the lock's entry, and is taken back there.
    void expectProbeGetsNothing() {
        QTest::qWait(300);
        probe.takeInput();
        onx11::xdotool({QStringLiteral("mousemove"), QStringLiteral("250"), QStringLiteral("250")});
        onx11::xdotool({QStringLiteral("key"), QStringLiteral("x"), QStringLiteral("BackSpace")});
        QTest::qWait(300);
        EXPECT_EQ(probe.takeInput(), 0) << "input reached another client while locked";
        EXPECT_EQ(probe.grabKeyboard(), XCB_GRAB_STATUS_ALREADY_GRABBED);
        EXPECT_EQ(probe.grabPointer(), XCB_GRAB_STATUS_ALREADY_GRABBED);
    }

    void expectUnlocked() {
        EXPECT_TRUE(onx11::waitFor([&] { return screen.noMonitorShowsOverlay(); }, std::chrono::seconds(10)))
            << "an overlay is still up on a monitor";
        QTest::qWait(300);
        probe.takeInput();
        onx11::clickAt(QPoint(250, 250));
        onx11::xdotool({QStringLiteral("key"), QStringLiteral("x")});
        EXPECT_TRUE(onx11::waitFor([&] { return probe.takeInput() >= 4; }, std::chrono::seconds(3)))
            << "the probe must get input again";
        probe.ungrab();
    }

    // The tray's Unlock item, clicked as a panel clicks it: the sheet comes up over the primary overlay.
    std::optional<QRect> openTheSheet() {
        std::optional<int> unlock;
        if (!onx11::waitFor([&] { return (unlock = menuItem("Unlock")).has_value(); },
                            std::chrono::seconds(10))) {
            ADD_FAILURE() << "the menu offers no Unlock item while locked";
            return std::nullopt;
        }
        trayItem->click(*unlock);
        std::optional<QRect> sheet;
        onx11::waitFor(
            [&] {
                sheet = onx11::Screen::windowOf(program->pid(), QStringLiteral("Unlock"));
                return sheet.has_value();
            },
            std::chrono::seconds(10));
        return sheet;
    }

    // Types `text` and Return on the keyboard, as the user would.
    static void typeAndReturn(const std::string& text, int delayMs = 30) {
        onx11::xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QString::number(delayMs),
                        QString::fromStdString(text)});
        onx11::xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        QTest::qWait(300);
    }

    onx11::Screen screen;
    Probe probe{100, 100, 300};
    DBusMockProcess tray{watcherMock()};
    std::optional<Item> trayItem;
    std::optional<onx11::Program> program;
    onx11::UnlockLayout layout;
};

}  // namespace lumenvale::testing
