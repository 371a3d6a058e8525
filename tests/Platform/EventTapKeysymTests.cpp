/*
 * Table-driven tests for the display-free translation layer: mapping X keycodes to stored key
 * codes and back, mapping keysyms to modifier flags, turning X input events into tap events, and
 * telling auto-repeat from new presses. Every case is wrapped in SCOPED_TRACE, so a failure names
 * its row.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "Clients/KeyRepeatDetector.h"
#include "Clients/X11KeyPositions.h"
#include "Clients/X11Keysyms.h"
#include "Clients/X11TapEventTranslation.h"

namespace lumenvale {
namespace {

// Keycodes are evdev codes plus 8. Keycode 7, evdev gaps such as 92, keys without a stored code
// such as brightness, and 255 all give nullopt.
TEST(X11KeyPositions, MapsKeyPositionsToStoredKeyCodes) {
    struct Case {
        const char* name;
        std::uint32_t keycode;  // evdev + 8
        std::optional<std::int64_t> code;
    };
    const Case cases[] = {
        {"U", 30, 32},
        {"L", 46, 37},
        {"A", 38, 0},
        {"Z", 52, 6},
        {"1", 10, 18},
        {"5", 14, 23},
        {"0", 19, 29},
        {"space", 65, 49},
        {"Return", 36, 36},
        {"Tab", 23, 48},
        {"BackSpace", 22, 51},
        {"Escape", 9, 53},
        {"grave, left of 1", 49, 50},
        {"ISO key beside left Shift", 94, 10},
        {"forward Delete", 119, 117},
        {"Left", 113, 123},
        {"Up", 111, 126},
        {"F1", 67, 122},
        {"F12", 96, 111},
        {"F13", 191, 105},
        {"keypad 7", 79, 89},
        {"keypad Enter", 104, 76},
        {"keypad multiply", 63, 67},
        {"keypad divide", 106, 75},
        {"left Control", 37, 59},
        {"left Alt", 64, 58},
        {"right Alt", 108, 61},
        {"left Super", 133, 55},
        {"right Super", 134, 54},
        {"right Shift", 62, 60},
        {"mute", 121, 74},
        {"below the evdev range", 7, std::nullopt},
        {"unused evdev code", 92, std::nullopt},
        {"brightness key", 232, std::nullopt},
        {"last keycode", 255, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(virtualKeyCodeForX11Keycode(c.keycode), c.code);
    }
}

// A stored code can map back to several keycodes: 114 gives both 118 and 146. Codes outside the
// table, including negative ones, give an empty list. The loop covers all keycodes from 0 to 255:
// wherever a forward mapping exists, the reverse list for that code must contain the original
// keycode.
TEST(X11KeyPositions, FindsTheKeycodesOfAStoredKeyCode) {
    EXPECT_EQ(x11KeycodesForVirtualKeyCode(37), std::vector<std::uint8_t>{46});
    EXPECT_EQ(x11KeycodesForVirtualKeyCode(32), std::vector<std::uint8_t>{30});
    EXPECT_EQ(x11KeycodesForVirtualKeyCode(114), (std::vector<std::uint8_t>{118, 146})) << "Insert and Help";
    EXPECT_TRUE(x11KeycodesForVirtualKeyCode(999).empty());
    EXPECT_TRUE(x11KeycodesForVirtualKeyCode(-1).empty());
    // Both directions agree on every keycode.
    for (std::uint32_t keycode = 0; keycode <= 255; ++keycode) {
        if (const auto code = virtualKeyCodeForX11Keycode(keycode)) {
            const auto back = x11KeycodesForVirtualKeyCode(*code);
            EXPECT_NE(std::find(back.begin(), back.end(), keycode), back.end()) << keycode;
        }
    }
}

// Left and right variants share one flag. Alt, Meta and AltGr all count as option, and Super
// counts as command. Num_Lock and ordinary letters give 0, so they change no flags.
TEST(X11Keysyms, NamesTheFlagOfEachModifierKey) {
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

// These are the X core protocol state bits: the modifier masks Shift through Mod4, and the
// pointer-button masks for buttons 1 to 3.
constexpr std::uint16_t kShift = 1, kLock = 2, kControl = 4, kMod1 = 8, kMod2 = 16, kMod4 = 64;
constexpr std::uint16_t kButton1 = 256, kButton2 = 512, kButton3 = 1024;

// Each X event lists its kind, button, keycode, keysym, state and repeat flag, in that order. The
// key code comes from the keycode position and not from the keysym. So keycode 30 gives 32 under
// Russian and Dvorak layouts, while the u keysym on keycode 41 gives 3. Mod2 (Num Lock) is left
// out of the flags. Modifier keys turn into flagsChanged events carrying the state after the
// event: Control pressed with state 0 gives the control flag, and released with state kControl
// gives 0. Media keys are systemDefined, unknown keys get -1, buttons 4 to 7 are wheel events on
// both press and release, and motion is typed by the held button mask.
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
         {K::keyPress, 0, 30, 0x75, kControl | kMod1 | kMod4 | kMod2},
         {T::keyDown, 32, emergency}},
        {"the U position under a Russian layout",
         {K::keyPress, 0, 30, 0x6c7, kControl | kMod1 | kMod4},
         {T::keyDown, 32, emergency}},
        {"the U position under Dvorak, where it types g",
         {K::keyPress, 0, 30, 0x67, kControl | kMod1 | kMod4},
         {T::keyDown, 32, emergency}},
        {"the key that types u under Dvorak is the F position",
         {K::keyPress, 0, 41, 0x75, kControl | kMod1 | kMod4},
         {T::keyDown, 3, emergency}},
        {"shifted letter", {K::keyPress, 0, 38, 0x61, kShift}, {T::keyDown, 0, TapEventFlags::shift}},
        {"caps lock state", {K::keyRelease, 0, 38, 0x61, kLock}, {T::keyUp, 0, TapEventFlags::capsLock}},
        {"repeat flag kept on presses", {K::keyPress, 0, 10, 0x31, 0, true}, {T::keyDown, 18, 0, true}},
        {"repeat flag dropped on releases", {K::keyRelease, 0, 10, 0x31, 0, true}, {T::keyUp, 18, 0, false}},
        {"unknown key", {K::keyPress, 0, 200, 0x20ac, 0}, {T::keyDown, -1, 0}},
        {"Control pressed", {K::keyPress, 0, 37, 0xffe3, 0}, {T::flagsChanged, 59, TapEventFlags::control}},
        {"Control released", {K::keyRelease, 0, 37, 0xffe3, kControl}, {T::flagsChanged, 59, 0}},
        {"Caps Lock remapped to Control",
         {K::keyPress, 0, 66, 0xffe3, 0},
         {T::flagsChanged, 57, TapEventFlags::control}},
        {"Super pressed with Shift",
         {K::keyPress, 0, 133, 0xffeb, kShift},
         {T::flagsChanged, 55, TapEventFlags::shift | TapEventFlags::command}},
        {"mute key", {K::keyPress, 0, 121, 0x1008ff12, 0}, {T::systemDefined, 74, 0}},
        {"brightness key", {K::keyPress, 0, 232, 0x1008ff02, 0}, {T::systemDefined, -1, 0}},
        {"left down", {K::buttonPress, 1}, {T::leftMouseDown}},
        {"left up", {K::buttonRelease, 1, 0, 0, kButton1}, {T::leftMouseUp}},
        {"middle down", {K::buttonPress, 2}, {T::otherMouseDown}},
        {"right down", {K::buttonPress, 3}, {T::rightMouseDown}},
        {"right up", {K::buttonRelease, 3}, {T::rightMouseUp}},
        {"wheel down", {K::buttonPress, 5}, {T::scrollWheel}},
        {"wheel step end", {K::buttonRelease, 4}, {T::scrollWheel}},
        {"horizontal wheel", {K::buttonPress, 7}, {T::scrollWheel}},
        {"back button", {K::buttonPress, 8}, {T::otherMouseDown}},
        {"ctrl-click", {K::buttonPress, 1, 0, 0, kControl}, {T::leftMouseDown, 0, TapEventFlags::control}},
        {"move", {K::motion}, {T::mouseMoved}},
        {"left drag", {K::motion, 0, 0, 0, kButton1}, {T::leftMouseDragged}},
        {"right drag", {K::motion, 0, 0, 0, kButton3}, {T::rightMouseDragged}},
        {"middle drag", {K::motion, 0, 0, 0, kButton2}, {T::otherMouseDragged}},
    };
    // Only type, keyCode, flags and isAutoRepeat are compared. The type is cast to int so gtest
    // can print it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TapEvent got = translateX11Event(c.x);
        EXPECT_EQ(static_cast<int>(got.type), static_cast<int>(c.tap.type));
        EXPECT_EQ(got.keyCode, c.tap.keyCode);
        EXPECT_EQ(got.flags, c.tap.flags);
        EXPECT_EQ(got.isAutoRepeat, c.tap.isAutoRepeat);
    }
}

// The same sequence runs in both modes. With detectable repeat, a press of a key already held
// counts as a repeat. In paired mode, a press that shares its timestamp with that key's own
// release also counts, as at 1600; at 1850 the matching release belongs to key 31, so it does not.
// Gaps between presses of a held key: 900 ms (2500 to 3400) is still a repeat, 2000 ms (3400 to
// 5400) is not. Across the clock wrap, 0xffffff00 to 0x100 is 0x200 = 512 ms modulo 2^32, so it is
// a repeat.
TEST(KeyRepeatDetector, TellsAutoRepeatFromNewPresses) {
    struct Step {
        const char* name;
        std::uint32_t keycode;
        std::uint32_t time;
        bool press;
        bool repeatWhenDetectable;  // the server reports a held key as presses alone
        bool repeatWhenPaired;      // it refused, and repeats come as release/press pairs with one time
    };
    // Keycode 30 is held and repeats; keycode 31 is pressed in between.
    const Step steps[] = {
        {"first press", 30, 1000, true, false, false},
        {"press while held", 30, 1500, true, true, true},
        {"another key", 31, 1540, true, false, false},
        {"release", 30, 1600, false, false, false},
        {"a press in the millisecond of the release", 30, 1600, true, false, true},
        {"release again", 30, 1620, false, false, false},
        {"new press of the same key", 30, 1700, true, false, false},
        {"release", 30, 1800, false, false, false},
        {"release of the other key", 31, 1850, false, false, false},
        {"a press at another key's release time", 30, 1850, true, false, false},
        {"held on, repeating", 30, 2500, true, true, true},
        {"and on", 30, 3400, true, true, true},
        {"a press two seconds after one whose release never came", 30, 5400, true, false, false},
        {"a press across the wrap of the server's clock", 30, 0xffffff00u, true, false, false},
        {"its repeat just after the wrap", 30, 0x100u, true, true, true},
    };
    for (const bool detectable : {true, false}) {
        SCOPED_TRACE(detectable ? "detectable auto-repeat" : "paired auto-repeat");
        KeyRepeatDetector detector(detectable);
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            EXPECT_EQ(detector.isRepeat(step.keycode, step.time, step.press),
                      detectable ? step.repeatWhenDetectable : step.repeatWhenPaired);
        }
    }
}

// After reset, the held key is forgotten, so the next press of keycode 30 counts as a new press.
TEST(KeyRepeatDetector, ForgetsHeldKeysOnReset) {
    KeyRepeatDetector detector(true);
    EXPECT_FALSE(detector.isRepeat(30, 10, true));
    detector.reset();  // its release went to someone else
    EXPECT_FALSE(detector.isRepeat(30, 5000, true));
}

}  // namespace
}  // namespace lumenvale
