/*
 * Tests EmergencyHotkeyCounter, which keeps the times of recent qualifying key presses and returns
 * true on the press that brings the count within the time window up to the configured number. Each
 * counted press that does not complete logs a warning "Emergency hotkey press n/N", and completion
 * clears the stored presses. update replaces the key code, modifiers, window and count and forgets
 * earlier presses. By default the counter needs three presses of key code 32 with Control, Option
 * and Command within 3 s.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Clients/EmergencyHotkeyCounter.h"
#include "support/LogCapture.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;
using testing::LogCapture;

// The default hotkey's modifiers; press() uses them with key code 32 unless a case overrides them.
constexpr std::uint64_t kDefaultModifiers =
    TapEventFlags::control | TapEventFlags::option | TapEventFlags::command;
const Instant kStart = Instant{} + 100s;

TapEvent press(std::uint64_t flags = kDefaultModifiers, std::int64_t code = 32) {
    return TapEvent{TapEventType::keyDown, code, flags, false};
}

// Collects the captured messages and fails the test if any line is not at warning level.
std::vector<std::string> messages(const LogCapture& logs) {
    std::vector<std::string> out;
    for (const auto& line : logs.lines()) {
        EXPECT_EQ(line.level, FileLogLevel::warning) << line.message;
        out.push_back(line.message);
    }
    return out;
}

TEST(EmergencyHotkeyCounter, ThreeDefaultPressesCompleteAfterTwoWarningsAndTheNextCountStartsAtOne) {
    LogCapture logs;
    EmergencyHotkeyCounter counter;
    EXPECT_FALSE(counter.handle(press(), kStart));
    EXPECT_FALSE(counter.handle(press(), kStart + 1s));
    EXPECT_TRUE(counter.handle(press(), kStart + 2s));
    // Completion empties the stored presses, so the press at 2.5 s counts as 1/3 even though the
    // earlier ones lie within 3 s.
    EXPECT_TRUE(counter.presses().empty());
    EXPECT_FALSE(counter.handle(press(), kStart + 2500ms));
    EXPECT_EQ(messages(logs),
              (std::vector<std::string>{"Emergency hotkey press 1/3", "Emergency hotkey press 2/3",
                                        "Emergency hotkey press 1/3"}));
}

TEST(EmergencyHotkeyCounter, PressesExactlyOneWindowApartCountTogetherAndOlderOnesDropOut) {
    LogCapture logs;
    EmergencyHotkeyCounter counter;
    counter.handle(press(), kStart);
    counter.handle(press(), kStart + 1500ms);
    // A press whose age equals the window still counts, so the edge of the window is included.
    EXPECT_TRUE(counter.handle(press(), kStart + 3s)) << "the first press lies exactly 3 s back";

    counter.handle(press(), kStart + 10s);
    counter.handle(press(), kStart + 11s);
    // At 13 s plus 1 ns the 10 s press is older than 3 s and drops out, leaving the 11 s and 13 s
    // presses: two of three.
    EXPECT_FALSE(counter.handle(press(), kStart + 13s + 1ns))
        << "the first press lies a moment more than 3 s back";
    EXPECT_EQ(counter.presses().size(), 2u);
    EXPECT_EQ(logs.lines().back().message, "Emergency hotkey press 2/3");
}

TEST(EmergencyHotkeyCounter, APressCountBelowThreeMeansThree) {
    struct Case {
        std::int64_t configured;
        int needed;
    };
    // Values under 3, including 0 and negatives, are raised to 3; larger values are used as given.
    for (const Case c :
         {Case{-1, 3}, Case{0, 3}, Case{1, 3}, Case{2, 3}, Case{3, 3}, Case{4, 4}, Case{5, 5}}) {
        SCOPED_TRACE(c.configured);
        LogCapture logs;
        EmergencyHotkeyCounter counter;
        EmergencyHotkeyConfig config;
        config.pressCount = c.configured;
        counter.update(config);
        EXPECT_EQ(counter.pressCount(), c.needed);
        int presses = 0;
        bool completed = false;
        // Presses come 100 ms apart until one completes, capped at 10 so a counter that never
        // completes cannot loop forever.
        while (!completed && presses < 10) {
            completed = counter.handle(press(), kStart + presses * 100ms);
            ++presses;
        }
        EXPECT_EQ(presses, c.needed);
        // Every press except the completing one logs a warning, which gives needed minus one
        // lines.
        EXPECT_EQ(logs.lines().size(), static_cast<std::size_t>(c.needed - 1));
    }
}

TEST(EmergencyHotkeyCounter, CountsOnlyNewKeyDownsOfTheKeyWithAllItsModifiers) {
    struct Case {
        const char* name;
        TapEvent event;
        bool counts;
    };
    // Extra modifiers such as Shift or Caps Lock still count; a missing modifier, another key, a
    // key-up, a lone modifier change or an auto-repeat does not. One press cannot complete with
    // the default count of three, so each handle returns false.
    const Case cases[] = {
        {"exact", press(), true},
        {"with Shift too", press(kDefaultModifiers | TapEventFlags::shift), true},
        {"with Caps Lock too", press(kDefaultModifiers | TapEventFlags::capsLock), true},
        {"without Option", press(TapEventFlags::control | TapEventFlags::command), false},
        {"another key", press(kDefaultModifiers, 37), false},
        {"key-up", TapEvent{TapEventType::keyUp, 32, kDefaultModifiers, false}, false},
        {"modifier alone", TapEvent{TapEventType::flagsChanged, 55, kDefaultModifiers, false}, false},
        {"auto-repeat", TapEvent{TapEventType::keyDown, 32, kDefaultModifiers, true}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture logs;
        EmergencyHotkeyCounter counter;
        EXPECT_FALSE(counter.handle(c.event, kStart));
        EXPECT_EQ(counter.presses().size(), c.counts ? 1u : 0u);
        EXPECT_EQ(logs.lines().size(), c.counts ? 1u : 0u);
    }
}

TEST(EmergencyHotkeyCounter, HeldKeyRepeatsDoNotCompleteTheHotkey) {
    LogCapture logs;
    EmergencyHotkeyCounter counter;
    TapEvent repeat = press();
    repeat.isAutoRepeat = true;
    EXPECT_FALSE(counter.handle(press(), kStart));
    for (int i = 1; i <= 20; ++i) {
        // Twenty repeats within 600 ms would complete the hotkey if they counted; only the first
        // real press is stored.
        EXPECT_FALSE(counter.handle(repeat, kStart + i * 30ms));
    }
    EXPECT_EQ(counter.presses().size(), 1u);
}

TEST(EmergencyHotkeyCounter, DisabledCountsNothingAndLogsNothing) {
    LogCapture logs;
    EmergencyHotkeyCounter counter;
    EmergencyHotkeyConfig config;
    config.enabled = false;
    counter.update(config);
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(counter.handle(press(), kStart + i * 100ms));
    }
    EXPECT_TRUE(counter.presses().empty());
    EXPECT_TRUE(logs.lines().empty());
}

TEST(EmergencyHotkeyCounter, ANewConfigurationForgetsThePressesAndAppliesItsFields) {
    LogCapture logs;
    EmergencyHotkeyCounter counter;
    counter.handle(press(), kStart);
    counter.handle(press(), kStart + 100ms);

    EmergencyHotkeyConfig config;
    config.keyCode = 37;
    config.modifierFlags = TapEventFlags::control | TapEventFlags::shift;
    // timeWindow is given in seconds, so 1.5 here means 1.5 s.
    config.timeWindow = 1.5;
    counter.update(config);
    EXPECT_TRUE(counter.presses().empty());
    EXPECT_EQ(counter.keyCode(), 37);
    EXPECT_EQ(counter.modifiers(), TapEventFlags::control | TapEventFlags::shift);
    EXPECT_DOUBLE_EQ(counter.timeWindow(), 1.5);

    EXPECT_FALSE(counter.handle(press(), kStart + 200ms)) << "the old combination no longer counts";
    const TapEvent newPress{TapEventType::keyDown, 37, TapEventFlags::control | TapEventFlags::shift, false};
    EXPECT_FALSE(counter.handle(newPress, kStart + 300ms));
    EXPECT_FALSE(counter.handle(newPress, kStart + 1000ms));
    // At 2000 ms the 300 ms press is 1.7 s old and falls out of the 1.5 s window, leaving two
    // presses; at 2100 ms the presses at 1000, 2000 and 2100 all lie within 1.5 s and complete the
    // hotkey.
    EXPECT_FALSE(counter.handle(newPress, kStart + 2000ms))
        << "1.5 s window: the first press has dropped out";
    EXPECT_TRUE(counter.handle(newPress, kStart + 2100ms));
}

}  // namespace
}  // namespace lumenvale
