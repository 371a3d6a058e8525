// The key positions the hotkey recorder stores agree with the key codes the event tap reads for the same
// positions, so a recorded hotkey is the one the tap matches.

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "Clients/StoredKeyCode.h"
#include "Clients/X11KeyPositions.h"

namespace lumenvale {
namespace {

// X keycode → the keysym of its unshifted level on a US keyboard: the positions a recording can name.
constexpr std::pair<std::uint32_t, std::uint32_t> kUSLayout[] = {
    {9, 0xff1b},   {10, '1'},     {11, '2'},     {12, '3'},     {13, '4'},     {14, '5'},     {15, '6'},
    {16, '7'},     {17, '8'},     {18, '9'},     {19, '0'},     {20, '-'},     {21, '='},     {22, 0xff08},
    {23, 0xff09},  {24, 'q'},     {25, 'w'},     {26, 'e'},     {27, 'r'},     {28, 't'},     {29, 'y'},
    {30, 'u'},     {31, 'i'},     {32, 'o'},     {33, 'p'},     {34, '['},     {35, ']'},     {36, 0xff0d},
    {37, 0xffe3},  {38, 'a'},     {39, 's'},     {40, 'd'},     {41, 'f'},     {42, 'g'},     {43, 'h'},
    {44, 'j'},     {45, 'k'},     {46, 'l'},     {47, ';'},     {48, '\''},    {49, '`'},     {50, 0xffe1},
    {51, '\\'},    {52, 'z'},     {53, 'x'},     {54, 'c'},     {55, 'v'},     {56, 'b'},     {57, 'n'},
    {58, 'm'},     {59, ','},     {60, '.'},     {61, '/'},     {62, 0xffe2},  {63, 0xffaa},  {64, 0xffe9},
    {65, ' '},     {66, 0xffe5},  {67, 0xffbe},  {68, 0xffbf},  {69, 0xffc0},  {70, 0xffc1},  {71, 0xffc2},
    {72, 0xffc3},  {73, 0xffc4},  {74, 0xffc5},  {75, 0xffc6},  {76, 0xffc7},  {77, 0xff7f},  {79, 0xffb7},
    {80, 0xffb8},  {81, 0xffb9},  {82, 0xffad},  {83, 0xffb4},  {84, 0xffb5},  {85, 0xffb6},  {86, 0xffab},
    {87, 0xffb1},  {88, 0xffb2},  {89, 0xffb3},  {90, 0xffb0},  {91, 0xffae},  {95, 0xffc8},  {96, 0xffc9},
    {104, 0xff8d}, {105, 0xffe4}, {106, 0xffaf}, {108, 0xffea}, {110, 0xff50}, {111, 0xff52}, {112, 0xff55},
    {113, 0xff51}, {114, 0xff53}, {115, 0xff57}, {116, 0xff54}, {117, 0xff56}, {118, 0xff63}, {119, 0xffff},
    {133, 0xffeb}, {134, 0xffec},
};

// For each position in kUSLayout, storedKeyCode must give the same optional code as
// virtualKeyCodeForX11Keycode; the keysym column is not read here.
TEST(StoredKeyCode, EveryKeyPositionHasTheCodeTheEventTapReadsForIt) {
    for (const auto& [xKeycode, keysym] : kUSLayout) {
        EXPECT_EQ(storedKeyCode(xKeycode), virtualKeyCodeForX11Keycode(xKeycode)) << "X keycode " << xKeycode;
    }
}

TEST(StoredKeyCode, KeycodesOutsideTheTableHaveNoCode) {
    // Each of these lies outside kUSLayout: below its first keycode, in a gap in it, or above its
    // last.
    for (const std::uint32_t xKeycode : {0u, 7u, 8u, 92u, 136u, 255u, 4096u}) {
        EXPECT_FALSE(storedKeyCode(xKeycode).has_value()) << xKeycode;
    }
}

TEST(StoredKeyCode, ModifierPositionsMakeNoCombinationAlone) {
    // ASSERT stops before the empty optional would be dereferenced; each listed position's stored
    // code must count as a modifier.
    for (const std::uint32_t xKeycode : {37u, 50u, 62u, 64u, 66u, 105u, 108u, 133u, 134u}) {
        ASSERT_TRUE(storedKeyCode(xKeycode).has_value()) << xKeycode;
        EXPECT_TRUE(isModifierKeyCode(*storedKeyCode(xKeycode))) << xKeycode;
    }
    // These codes go straight to isModifierKeyCode, without storedKeyCode, and must not count as
    // modifiers.
    for (const std::int64_t code : {0, 32, 36, 53, 83, 122}) {
        EXPECT_FALSE(isModifierKeyCode(code)) << code;
    }
}

}  // namespace
}  // namespace lumenvale
