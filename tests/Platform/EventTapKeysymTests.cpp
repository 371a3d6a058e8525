#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Clients/KeyRepeatDetector.h"
#include "Clients/KeysymKeyCodes.h"
#include "Clients/X11TapEventTranslation.h"

namespace lumenvale {
namespace {

TEST(KeysymKeyCodes, MapsKeysymsToVirtualKeyCodes) {
    struct Case {
        const char* name;
        std::uint32_t keysym;
        std::optional<std::int64_t> code;
    };
    const Case cases[] = {
        {"u", 0x75, 32},
        {"U", 0x55, 32},
        {"l", 0x6c, 37},
        {"a", 0x61, 0},
        {"z", 0x7a, 6},
        {"0", 0x30, 29},
        {"5", 0x35, 23},
        {"9", 0x39, 25},
        {"space", 0x20, 49},
        {"Return", 0xff0d, 36},
        {"Tab", 0xff09, 48},
        {"BackSpace", 0xff08, 51},
        {"Escape", 0xff1b, 53},
        {"Delete", 0xffff, 117},
        {"Left", 0xff51, 123},
        {"Up", 0xff52, 126},
        {"F1", 0xffbe, 122},
        {"F12", 0xffc9, 111},
        {"KP_7", 0xffb7, 89},
        {"KP_Home", 0xff95, 89},
        {"KP_Enter", 0xff8d, 76},
        {"Control_L", 0xffe3, 59},
        {"Alt_L", 0xffe9, 58},
        {"Super_L", 0xffeb, 55},
        {"Super_R", 0xffec, 54},
        {"Shift_R", 0xffe2, 60},
        {"euro", 0x20ac, std::nullopt},
        {"unassigned", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(virtualKeyCodeForKeysym(c.keysym), c.code);
    }
}

TEST(KeysymKeyCodes, NamesTheFlagOfEachModifierKey) {
    struct Case {
        const char* name;
        std::uint32_t keysym;
        std::uint64_t flag;
    };
    const Case cases[] = {
        {"Shift_L", 0xffe1, TapEventFlags::shift},
        {"Control_R", 0xffe4, TapEventFlags::control},
        {"Alt_R", 0xffea, TapEventFlags::option},
        {"Meta_L", 0xffe7, TapEventFlags::option},
        {"AltGr", 0xfe03, TapEventFlags::option},
        {"Super_L", 0xffeb, TapEventFlags::command},
        {"Caps_Lock", 0xffe5, TapEventFlags::capsLock},
        {"Num_Lock", 0xff7f, 0},
        {"u", 0x75, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(modifierFlagForKeysym(c.keysym), c.flag);
    }
}

constexpr std::uint16_t kShift = 1, kLock = 2, kControl = 4, kMod1 = 8, kMod2 = 16, kMod4 = 64;
constexpr std::uint16_t kButton1 = 256, kButton2 = 512, kButton3 = 1024;

TEST(X11TapEventTranslation, TranslatesDeviceEvents) {
    using K = X11InputEvent::Kind;
    using T = TapEventType;
    struct Case {
        const char* name;
        X11InputEvent x;
        TapEvent tap;
    };
    const std::uint64_t emergency = TapEventFlags::control | TapEventFlags::option | TapEventFlags::command;
    const Case cases[] = {
        {"hotkey press, Num Lock on",
         {K::keyPress, 0, 0x75, kControl | kMod1 | kMod4 | kMod2},
         {T::keyDown, 32, emergency}},
        {"shifted letter", {K::keyPress, 0, 0x61, kShift}, {T::keyDown, 0, TapEventFlags::shift}},
        {"caps lock state", {K::keyRelease, 0, 0x61, kLock}, {T::keyUp, 0, TapEventFlags::capsLock}},
        {"repeat flag kept on presses", {K::keyPress, 0, 0x31, 0, true}, {T::keyDown, 18, 0, true}},
        {"repeat flag dropped on releases", {K::keyRelease, 0, 0x31, 0, true}, {T::keyUp, 18, 0, false}},
        {"unknown key", {K::keyPress, 0, 0x20ac, 0}, {T::keyDown, -1, 0}},
        {"Control pressed", {K::keyPress, 0, 0xffe3, 0}, {T::flagsChanged, 59, TapEventFlags::control}},
        {"Control released", {K::keyRelease, 0, 0xffe3, kControl}, {T::flagsChanged, 59, 0}},
        {"Super pressed with Shift",
         {K::keyPress, 0, 0xffeb, kShift},
         {T::flagsChanged, 55, TapEventFlags::shift | TapEventFlags::command}},
        {"mute key", {K::keyPress, 0, 0x1008ff12, 0}, {T::systemDefined, 74, 0}},
        {"brightness key", {K::keyPress, 0, 0x1008ff02, 0}, {T::systemDefined, -1, 0}},
        {"left down", {K::buttonPress, 1}, {T::leftMouseDown}},
        {"left up", {K::buttonRelease, 1, 0, kButton1}, {T::leftMouseUp}},
        {"middle down", {K::buttonPress, 2}, {T::otherMouseDown}},
        {"right down", {K::buttonPress, 3}, {T::rightMouseDown}},
        {"right up", {K::buttonRelease, 3}, {T::rightMouseUp}},
        {"wheel down", {K::buttonPress, 5}, {T::scrollWheel}},
        {"wheel step end", {K::buttonRelease, 4}, {T::scrollWheel}},
        {"horizontal wheel", {K::buttonPress, 7}, {T::scrollWheel}},
        {"back button", {K::buttonPress, 8}, {T::otherMouseDown}},
        {"ctrl-click", {K::buttonPress, 1, 0, kControl}, {T::leftMouseDown, 0, TapEventFlags::control}},
        {"move", {K::motion}, {T::mouseMoved}},
        {"left drag", {K::motion, 0, 0, kButton1}, {T::leftMouseDragged}},
        {"right drag", {K::motion, 0, 0, kButton3}, {T::rightMouseDragged}},
        {"middle drag", {K::motion, 0, 0, kButton2}, {T::otherMouseDragged}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TapEvent got = translateX11Event(c.x);
        EXPECT_EQ(static_cast<int>(got.type), static_cast<int>(c.tap.type));
        EXPECT_EQ(got.keyCode, c.tap.keyCode);
        EXPECT_EQ(got.flags, c.tap.flags);
        EXPECT_EQ(got.isAutoRepeat, c.tap.isAutoRepeat);
    }
}

TEST(KeyRepeatDetector, TellsAutoRepeatFromNewPresses) {
    struct Step {
        const char* name;
        std::uint32_t keycode;
        std::uint32_t time;
        bool press;
        bool repeat;
    };
    // Keycode 30 is held and repeats in both forms X knows; keycode 31 is pressed in between.
    const Step steps[] = {
        {"first press", 30, 1000, true, false},
        {"repeat pair: release", 30, 1500, false, false},
        {"repeat pair: press, same time", 30, 1500, true, true},
        {"detectable repeat: press while held", 30, 1530, true, true},
        {"another key", 31, 1540, true, false},
        {"real release", 30, 1600, false, false},
        {"new press of the same key", 30, 1700, true, false},
        {"release", 30, 1800, false, false},
        {"release of the other key", 31, 1850, false, false},
        {"a press at another key's release time is new", 30, 1850, true, false},
    };
    KeyRepeatDetector detector;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(detector.isRepeat(step.keycode, step.time, step.press), step.repeat);
    }
}

TEST(KeyRepeatDetector, ForgetsHeldKeysOnReset) {
    KeyRepeatDetector detector;
    EXPECT_FALSE(detector.isRepeat(30, 10, true));
    detector.reset();  // its release went to someone else
    EXPECT_FALSE(detector.isRepeat(30, 5000, true));
}

}  // namespace
}  // namespace lumenvale
