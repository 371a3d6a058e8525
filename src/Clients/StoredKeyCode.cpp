#include "Clients/StoredKeyCode.h"

#include <array>

namespace lumenvale {
namespace {

constexpr std::uint32_t kEvdevOffset = 8;
constexpr std::int64_t kNone = -1;

// By evdev code (linux/input-event-codes.h), 0…127.
constexpr std::array<std::int64_t, 128> kByEvdev = [] {
    std::array<std::int64_t, 128> table{};
    table.fill(kNone);
    const std::pair<int, std::int64_t> keys[] = {
        {1, 53},  // Escape
        {2, 18},    {3, 19},   {4, 20},   {5, 21},   {6, 23},  {7, 22},  {8, 26},
        {9, 28},    {10, 25},  {11, 29},  // 1 … 9, 0
        {12, 27},                         // minus
        {13, 24},                         // equal
        {14, 51},                         // BackSpace
        {15, 48},                         // Tab
        {16, 12},   {17, 13},  {18, 14},  {19, 15},  {20, 17}, {21, 16}, {22, 32},
        {23, 34},   {24, 31},  {25, 35},  // Q W E R T Y U I O P
        {26, 33},                         // bracketleft
        {27, 30},                         // bracketright
        {28, 36},                         // Return
        {29, 59},                         // Control_L
        {30, 0},    {31, 1},   {32, 2},   {33, 3},   {34, 5},  {35, 4},  {36, 38},
        {37, 40},   {38, 37},                                                       // A S D F G H J K L
        {39, 41},                                                                   // semicolon
        {40, 39},                                                                   // apostrophe
        {41, 50},                                                                   // grave
        {42, 56},                                                                   // Shift_L
        {43, 42},                                                                   // backslash
        {44, 6},    {45, 7},   {46, 8},   {47, 9},   {48, 11}, {49, 45}, {50, 46},  // Z X C V B N M
        {51, 43},                                                                   // comma
        {52, 47},                                                                   // period
        {53, 44},                                                                   // slash
        {54, 60},                                                                   // Shift_R
        {55, 67},                                                                   // KP_Multiply
        {56, 58},                                                                   // Alt_L: Option
        {57, 49},                                                                   // space
        {58, 57},                                                                   // Caps_Lock
        {59, 122},  {60, 120}, {61, 99},  {62, 118}, {63, 96}, {64, 97}, {65, 98},
        {66, 100},  {67, 101}, {68, 109},  // F1 … F10
        {69, 71},                          // Num_Lock: the keypad's Clear key
        {71, 89},   {72, 91},  {73, 92},   // KP 7 8 9
        {74, 78},                          // KP_Subtract
        {75, 86},   {76, 87},  {77, 88},   // KP 4 5 6
        {78, 69},                          // KP_Add
        {79, 83},   {80, 84},  {81, 85},   // KP 1 2 3
        {82, 82},                          // KP 0
        {83, 65},                          // KP_Decimal
        {86, 10},                          // the ISO key beside the left Shift
        {87, 103},                         // F11
        {88, 111},                         // F12
        {96, 76},                          // KP_Enter
        {97, 62},                          // Control_R
        {98, 75},                          // KP_Divide
        {100, 61},                         // Alt_R: right Option
        {102, 115},                        // Home
        {103, 126},                        // Up
        {104, 116},                        // Prior
        {105, 123},                        // Left
        {106, 124},                        // Right
        {107, 119},                        // End
        {108, 125},                        // Down
        {109, 121},                        // Next
        {110, 114},                        // Insert: the Help key's place
        {111, 117},                        // Delete
        {113, 74},                         // mute
        {114, 73},                         // volume down
        {115, 72},                         // volume up
        {117, 81},                         // KP_Equal
        {125, 55},                         // Super_L: Command
        {126, 54},                         // Super_R
        {127, 110},                        // Menu
    };
    for (const auto& [evdev, code] : keys) {
        table[evdev] = code;
    }
    return table;
}();

}  // namespace

std::optional<std::int64_t> storedKeyCode(std::uint32_t xKeycode) {
    if (xKeycode < kEvdevOffset || xKeycode - kEvdevOffset >= kByEvdev.size()) {
        return std::nullopt;
    }
    const std::int64_t code = kByEvdev[xKeycode - kEvdevOffset];
    if (code == kNone) {
        return std::nullopt;
    }
    return code;
}

bool isModifierKeyCode(std::int64_t keyCode) {
    switch (keyCode) {
        case 54:  // right Command
        case 55:  // Command
        case 56:  // Shift
        case 57:  // Caps Lock
        case 58:  // Option
        case 59:  // Control
        case 60:  // right Shift
        case 61:  // right Option
        case 62:  // right Control
        case 63:  // Fn
            return true;
        default:
            return false;
    }
}

}  // namespace lumenvale
