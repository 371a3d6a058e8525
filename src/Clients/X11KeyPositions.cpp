#include "Clients/X11KeyPositions.h"

#include <algorithm>
#include <array>
#include <utility>

namespace lumenvale {
namespace {

// The Linux evdev codes (linux/input-event-codes.h); X keycode = evdev + 8.
constexpr std::uint32_t kEvdevOffset = 8;

using Entry = std::pair<std::uint16_t, std::int64_t>;  // evdev code → stored key code

// Sorted by evdev code.
constexpr std::array kTable = std::to_array<Entry>({
    {1, 53},     // KEY_ESC
    {2, 18},     // KEY_1
    {3, 19},     // KEY_2
    {4, 20},     // KEY_3
    {5, 21},     // KEY_4
    {6, 23},     // KEY_5
    {7, 22},     // KEY_6
    {8, 26},     // KEY_7
    {9, 28},     // KEY_8
    {10, 25},    // KEY_9
    {11, 29},    // KEY_0
    {12, 27},    // KEY_MINUS
    {13, 24},    // KEY_EQUAL
    {14, 51},    // KEY_BACKSPACE
    {15, 48},    // KEY_TAB
    {16, 12},    // KEY_Q
    {17, 13},    // KEY_W
    {18, 14},    // KEY_E
    {19, 15},    // KEY_R
    {20, 17},    // KEY_T
    {21, 16},    // KEY_Y
    {22, 32},    // KEY_U
    {23, 34},    // KEY_I
    {24, 31},    // KEY_O
    {25, 35},    // KEY_P
    {26, 33},    // KEY_LEFTBRACE
    {27, 30},    // KEY_RIGHTBRACE
    {28, 36},    // KEY_ENTER
    {29, 59},    // KEY_LEFTCTRL
    {30, 0},     // KEY_A
    {31, 1},     // KEY_S
    {32, 2},     // KEY_D
    {33, 3},     // KEY_F
    {34, 5},     // KEY_G
    {35, 4},     // KEY_H
    {36, 38},    // KEY_J
    {37, 40},    // KEY_K
    {38, 37},    // KEY_L
    {39, 41},    // KEY_SEMICOLON
    {40, 39},    // KEY_APOSTROPHE
    {41, 50},    // KEY_GRAVE: left of 1
    {42, 56},    // KEY_LEFTSHIFT
    {43, 42},    // KEY_BACKSLASH
    {44, 6},     // KEY_Z
    {45, 7},     // KEY_X
    {46, 8},     // KEY_C
    {47, 9},     // KEY_V
    {48, 11},    // KEY_B
    {49, 45},    // KEY_N
    {50, 46},    // KEY_M
    {51, 43},    // KEY_COMMA
    {52, 47},    // KEY_DOT
    {53, 44},    // KEY_SLASH
    {54, 60},    // KEY_RIGHTSHIFT
    {55, 67},    // KEY_KPASTERISK
    {56, 58},    // KEY_LEFTALT: Option
    {57, 49},    // KEY_SPACE
    {58, 57},    // KEY_CAPSLOCK
    {59, 122},   // KEY_F1
    {60, 120},   // KEY_F2
    {61, 99},    // KEY_F3
    {62, 118},   // KEY_F4
    {63, 96},    // KEY_F5
    {64, 97},    // KEY_F6
    {65, 98},    // KEY_F7
    {66, 100},   // KEY_F8
    {67, 101},   // KEY_F9
    {68, 109},   // KEY_F10
    {69, 71},    // KEY_NUMLOCK: the keypad's Clear key
    {71, 89},    // KEY_KP7
    {72, 91},    // KEY_KP8
    {73, 92},    // KEY_KP9
    {74, 78},    // KEY_KPMINUS
    {75, 86},    // KEY_KP4
    {76, 87},    // KEY_KP5
    {77, 88},    // KEY_KP6
    {78, 69},    // KEY_KPPLUS
    {79, 83},    // KEY_KP1
    {80, 84},    // KEY_KP2
    {81, 85},    // KEY_KP3
    {82, 82},    // KEY_KP0
    {83, 65},    // KEY_KPDOT
    {86, 10},    // KEY_102ND: the ISO key beside the left Shift
    {87, 103},   // KEY_F11
    {88, 111},   // KEY_F12
    {89, 94},    // KEY_RO: the JIS underscore key
    {92, 104},   // KEY_HENKAN: right of the space bar on JIS keyboards
    {94, 102},   // KEY_MUHENKAN: left of the space bar on JIS keyboards
    {95, 95},    // KEY_KPJPCOMMA
    {96, 76},    // KEY_KPENTER
    {97, 62},    // KEY_RIGHTCTRL
    {98, 75},    // KEY_KPSLASH
    {100, 61},   // KEY_RIGHTALT: right Option
    {102, 115},  // KEY_HOME
    {103, 126},  // KEY_UP
    {104, 116},  // KEY_PAGEUP
    {105, 123},  // KEY_LEFT
    {106, 124},  // KEY_RIGHT
    {107, 119},  // KEY_END
    {108, 125},  // KEY_DOWN
    {109, 121},  // KEY_PAGEDOWN
    {110, 114},  // KEY_INSERT: the Help key's place
    {111, 117},  // KEY_DELETE: forward delete
    {113, 74},   // KEY_MUTE
    {114, 73},   // KEY_VOLUMEDOWN
    {115, 72},   // KEY_VOLUMEUP
    {117, 81},   // KEY_KPEQUAL
    {121, 65},   // KEY_KPCOMMA: the decimal key of some keypads
    {124, 93},   // KEY_YEN
    {125, 55},   // KEY_LEFTMETA: Command
    {126, 54},   // KEY_RIGHTMETA
    {127, 110},  // KEY_COMPOSE: the menu key
    {138, 114},  // KEY_HELP
    {183, 105},  // KEY_F13
    {184, 107},  // KEY_F14
    {185, 113},  // KEY_F15
    {186, 106},  // KEY_F16
    {187, 64},   // KEY_F17
    {188, 79},   // KEY_F18
    {189, 80},   // KEY_F19
    {190, 90},   // KEY_F20
});

static_assert(std::is_sorted(kTable.begin(), kTable.end(),
                             [](const Entry& a, const Entry& b) { return a.first < b.first; }));

}  // namespace

std::optional<std::int64_t> virtualKeyCodeForX11Keycode(std::uint32_t keycode) {
    if (keycode < kEvdevOffset) {
        return std::nullopt;
    }
    const std::uint32_t evdev = keycode - kEvdevOffset;
    const auto found =
        std::lower_bound(kTable.begin(), kTable.end(), evdev,
                         [](const Entry& entry, std::uint32_t code) { return entry.first < code; });
    if (found == kTable.end() || found->first != evdev) {
        return std::nullopt;
    }
    return found->second;
}

std::vector<std::uint8_t> x11KeycodesForVirtualKeyCode(std::int64_t keyCode) {
    std::vector<std::uint8_t> keycodes;
    for (const Entry& entry : kTable) {
        if (entry.second == keyCode && entry.first + kEvdevOffset <= 255) {
            keycodes.push_back(static_cast<std::uint8_t>(entry.first + kEvdevOffset));
        }
    }
    return keycodes;
}

}  // namespace lumenvale
