#include "Clients/KeysymKeyCodes.h"

#include <algorithm>
#include <array>
#include <utility>

#include "Clients/TapEvent.h"

namespace lumenvale {
namespace {

using Entry = std::pair<std::uint32_t, std::int64_t>;

// Sorted by keysym.
constexpr std::array kTable = std::to_array<Entry>({
    {0x0020, 49},      // space
    {0x0027, 39},      // apostrophe
    {0x002c, 43},      // comma
    {0x002d, 27},      // minus
    {0x002e, 47},      // period
    {0x002f, 44},      // slash
    {0x0030, 29},      // 0
    {0x0031, 18},      // 1
    {0x0032, 19},      // 2
    {0x0033, 20},      // 3
    {0x0034, 21},      // 4
    {0x0035, 23},      // 5
    {0x0036, 22},      // 6
    {0x0037, 26},      // 7
    {0x0038, 28},      // 8
    {0x0039, 25},      // 9
    {0x003b, 41},      // semicolon
    {0x003d, 24},      // equal
    {0x005b, 33},      // bracketleft
    {0x005c, 42},      // backslash
    {0x005d, 30},      // bracketright
    {0x0060, 50},      // grave
    {0x0061, 0},       // a
    {0x0062, 11},      // b
    {0x0063, 8},       // c
    {0x0064, 2},       // d
    {0x0065, 14},      // e
    {0x0066, 3},       // f
    {0x0067, 5},       // g
    {0x0068, 4},       // h
    {0x0069, 34},      // i
    {0x006a, 38},      // j
    {0x006b, 40},      // k
    {0x006c, 37},      // l
    {0x006d, 46},      // m
    {0x006e, 45},      // n
    {0x006f, 31},      // o
    {0x0070, 35},      // p
    {0x0071, 12},      // q
    {0x0072, 15},      // r
    {0x0073, 1},       // s
    {0x0074, 17},      // t
    {0x0075, 32},      // u
    {0x0076, 9},       // v
    {0x0077, 13},      // w
    {0x0078, 7},       // x
    {0x0079, 16},      // y
    {0x007a, 6},       // z
    {0x00a7, 10},      // section (ISO key left of 1)
    {0xfe03, 61},      // ISO_Level3_Shift (AltGr): right Option
    {0xfe20, 48},      // ISO_Left_Tab
    {0xff08, 51},      // BackSpace
    {0xff09, 48},      // Tab
    {0xff0d, 36},      // Return
    {0xff1b, 53},      // Escape
    {0xff50, 115},     // Home
    {0xff51, 123},     // Left
    {0xff52, 126},     // Up
    {0xff53, 124},     // Right
    {0xff54, 125},     // Down
    {0xff55, 116},     // Prior (Page Up)
    {0xff56, 121},     // Next (Page Down)
    {0xff57, 119},     // End
    {0xff63, 114},     // Insert: the Help key's place
    {0xff6a, 114},     // Help
    {0xff7f, 71},      // Num_Lock: the keypad's Clear key
    {0xff8d, 76},      // KP_Enter
    {0xff95, 89},      // KP_Home (7)
    {0xff96, 86},      // KP_Left (4)
    {0xff97, 91},      // KP_Up (8)
    {0xff98, 88},      // KP_Right (6)
    {0xff99, 84},      // KP_Down (2)
    {0xff9a, 92},      // KP_Prior (9)
    {0xff9b, 85},      // KP_Next (3)
    {0xff9c, 83},      // KP_End (1)
    {0xff9d, 87},      // KP_Begin (5)
    {0xff9e, 82},      // KP_Insert (0)
    {0xff9f, 65},      // KP_Delete (decimal)
    {0xffaa, 67},      // KP_Multiply
    {0xffab, 69},      // KP_Add
    {0xffad, 78},      // KP_Subtract
    {0xffae, 65},      // KP_Decimal
    {0xffaf, 75},      // KP_Divide
    {0xffb0, 82},      // KP_0
    {0xffb1, 83},      // KP_1
    {0xffb2, 84},      // KP_2
    {0xffb3, 85},      // KP_3
    {0xffb4, 86},      // KP_4
    {0xffb5, 87},      // KP_5
    {0xffb6, 88},      // KP_6
    {0xffb7, 89},      // KP_7
    {0xffb8, 91},      // KP_8
    {0xffb9, 92},      // KP_9
    {0xffbd, 81},      // KP_Equal
    {0xffbe, 122},     // F1
    {0xffbf, 120},     // F2
    {0xffc0, 99},      // F3
    {0xffc1, 118},     // F4
    {0xffc2, 96},      // F5
    {0xffc3, 97},      // F6
    {0xffc4, 98},      // F7
    {0xffc5, 100},     // F8
    {0xffc6, 101},     // F9
    {0xffc7, 109},     // F10
    {0xffc8, 103},     // F11
    {0xffc9, 111},     // F12
    {0xffca, 105},     // F13
    {0xffcb, 107},     // F14
    {0xffcc, 113},     // F15
    {0xffcd, 106},     // F16
    {0xffce, 64},      // F17
    {0xffcf, 79},      // F18
    {0xffd0, 80},      // F19
    {0xffd1, 90},      // F20
    {0xffe1, 56},      // Shift_L
    {0xffe2, 60},      // Shift_R
    {0xffe3, 59},      // Control_L
    {0xffe4, 62},      // Control_R
    {0xffe5, 57},      // Caps_Lock
    {0xffe7, 58},      // Meta_L: Option
    {0xffe8, 61},      // Meta_R
    {0xffe9, 58},      // Alt_L: Option
    {0xffea, 61},      // Alt_R
    {0xffeb, 55},      // Super_L: Command
    {0xffec, 54},      // Super_R
    {0xffff, 117},     // Delete (forward delete)
    {0x1008ff11, 73},  // XF86AudioLowerVolume
    {0x1008ff12, 74},  // XF86AudioMute
    {0x1008ff13, 72},  // XF86AudioRaiseVolume
});

static_assert(std::is_sorted(kTable.begin(), kTable.end(),
                             [](const Entry& a, const Entry& b) { return a.first < b.first; }));

}  // namespace

std::optional<std::int64_t> virtualKeyCodeForKeysym(std::uint32_t keysym) {
    // Letters are one key whatever their case.
    if (keysym >= 0x41 && keysym <= 0x5a) {
        keysym += 0x20;
    }
    const auto found =
        std::lower_bound(kTable.begin(), kTable.end(), keysym,
                         [](const Entry& entry, std::uint32_t key) { return entry.first < key; });
    if (found == kTable.end() || found->first != keysym) {
        return std::nullopt;
    }
    return found->second;
}

std::uint64_t modifierFlagForKeysym(std::uint32_t keysym) {
    switch (keysym) {
        case 0xffe1:  // Shift_L
        case 0xffe2:  // Shift_R
            return TapEventFlags::shift;
        case 0xffe3:  // Control_L
        case 0xffe4:  // Control_R
            return TapEventFlags::control;
        case 0xffe5:  // Caps_Lock
            return TapEventFlags::capsLock;
        case 0xffe7:  // Meta_L
        case 0xffe8:  // Meta_R
        case 0xffe9:  // Alt_L
        case 0xffea:  // Alt_R
        case 0xfe03:  // ISO_Level3_Shift
            return TapEventFlags::option;
        case 0xffeb:  // Super_L
        case 0xffec:  // Super_R
            return TapEventFlags::command;
        default:
            return 0;
    }
}

bool isSystemDefinedKeysym(std::uint32_t keysym) {
    return keysym >= 0x1008ff00 && keysym <= 0x1008ffff;
}

}  // namespace lumenvale
