// The real program locked and left alone, then unlocked the way most people do it: by typing the PIN or the
// password on the keyboard, with no click first. The key that brings the card up is the first of the
// entry, and what was typed into a card that hid again unsubmitted is gone when it comes back.

#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

#include "App/LockedProgramX11.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;
using onx11::waitFor;

constexpr int kKeyDelayMs = 120;  // a steady typist

struct TypingCase {
    const char* name;
    UnlockMethod method;
    std::string entry;
    std::string partial;  // what is typed before the card is left to hide
};

// By name only: the entries are secrets.
void PrintTo(const TypingCase& c, std::ostream* out) {
    *out << c.name;
}

class LockCardTypingX11 : public testing::LockedProgramX11, public ::testing::WithParamInterface<TypingCase> {
protected:
    // Locked, and idle long enough that the card has never been up.
    void lockAndLeave() {
        start(GetParam().method);
        lockWithTheHotkey();
        QTest::qWait(1500);
        ASSERT_FALSE(cardShown()) << "the card came up without any activity";
    }

    // Types on the keyboard as the user does; a password is ended with Return, a PIN completes itself.
    void type(const std::string& text, bool submit) {
        ASSERT_EQ(onx11::xdotool({QStringLiteral("type"), QStringLiteral("--delay"),
                                  QString::number(kKeyDelayMs), QString::fromStdString(text)}),
                  0);
        if (submit) {
            QTest::qWait(kKeyDelayMs);
            ASSERT_EQ(onx11::xdotool({QStringLiteral("key"), QStringLiteral("Return")}), 0);
        }
    }

    // Points of the card above and below the hint, which takes the centre while the card is hidden.
    bool cardShown() const {
        const QPoint centre = testing::kPrimaryMonitor.center();
        return !screen.showsOverlay(centre.x(), centre.y() - 110) ||
               !screen.showsOverlay(centre.x(), centre.y() + 110);
    }

    // The program's log, read once it has ended and written everything.
    QString logAfterQuitting() {
        program.reset();
        return QString::fromStdString(onx11::programLog());
    }
};

TEST_P(LockCardTypingX11, TheEntryTypedFromTheIdleLockScreenUnlocks) {
    lockAndLeave();
    type(GetParam().entry, GetParam().method == UnlockMethod::password);
    expectUnlocked();
}

TEST_P(LockCardTypingX11, WhatWasTypedBeforeTheCardHidGoesWithItAndTheWholeEntryThenUnlocks) {
    lockAndLeave();
    type(GetParam().partial, false);
    ASSERT_TRUE(waitFor([&] { return cardShown(); }, 3s)) << "typing brought no card up";
    ASSERT_TRUE(waitFor([&] { return !cardShown(); }, 10s)) << "the card never hid";

    type(GetParam().entry, GetParam().method == UnlockMethod::password);
    expectUnlocked();
    const QString log = logAfterQuitting();
    EXPECT_TRUE(log.contains(QStringLiteral("Lumenvale")) && !log.contains(QStringLiteral("Unlock failed")))
        << "a failed attempt was counted:\n"
        << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Methods, LockCardTypingX11,
                         ::testing::Values(TypingCase{"PIN", UnlockMethod::pin, testing::kProgramPIN, "258"},
                                           TypingCase{"Password", UnlockMethod::password,
                                                      testing::kProgramPassword, "cor"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumenvale
