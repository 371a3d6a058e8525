/*
 * Turns the stored hotkey codes into display text. Modifier prefixes come first in a fixed order,
 * then the key name from a table sorted by key code; keys that type a character ask the current
 * keyboard layout first and fall back to the table's US name. The combination text adds the press
 * count, and the summary puts that text and the whole seconds into a localized sentence.
 */
#include "Models/HotkeyDisplay.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "Clients/KeyboardLayoutClient.h"
#include "Runtime/DependencyValues.h"
#include "Services/LocalizationManager.h"

namespace lumenvale {

std::string hotkeyModifierSymbols(std::uint64_t flags) {
    std::string symbols;
    // The order is fixed whatever the bits are: Control and Shift together always give
    // "Ctrl+Shift+".
    if (flags & hotkeyControlFlag) {
        symbols += "Ctrl+";
    }
    if (flags & hotkeyOptionFlag) {
        symbols += "Alt+";
    }
    if (flags & hotkeyCommandFlag) {
        symbols += "Super+";
    }
    if (flags & hotkeyShiftFlag) {
        symbols += "Shift+";
    }
    return symbols;
}

namespace {

// One row of the table, found by a binary search on `keyCode`.
struct KeyName {
    std::int64_t keyCode;
    std::string_view name;
    // The key types a character: the layout in use names it, and `name` is what a US keyboard types.
    bool typesACharacter;
};

// Named flags for `typesACharacter` that keep the table readable.
constexpr bool character = true;
constexpr bool named = false;

// Every position of the key table (X11KeyPositions.cpp), by stored key code.
constexpr std::array kKeyNames = std::to_array<KeyName>({
    {0, "A", character},      {1, "S", character},       {2, "D", character},
    {3, "F", character},      {4, "H", character},       {5, "G", character},
    {6, "Z", character},      {7, "X", character},       {8, "C", character},
    {9, "V", character},      {10, "<", character},      {11, "B", character},
    {12, "Q", character},     {13, "W", character},      {14, "E", character},
    {15, "R", character},     {16, "Y", character},      {17, "T", character},
    {18, "1", character},     {19, "2", character},      {20, "3", character},
    {21, "4", character},     {22, "6", character},      {23, "5", character},
    {24, "=", character},     {25, "9", character},      {26, "7", character},
    {27, "-", character},     {28, "8", character},      {29, "0", character},
    {30, "]", character},     {31, "O", character},      {32, "U", character},
    {33, "[", character},     {34, "I", character},      {35, "P", character},
    {36, "Enter", named},     {37, "L", character},      {38, "J", character},
    {39, "'", character},     {40, "K", character},      {41, ";", character},
    {42, "\\", character},    {43, ",", character},      {44, "/", character},
    {45, "N", character},     {46, "M", character},      {47, ".", character},
    {48, "Tab", named},       {49, "Space", named},      {50, "`", character},
    {51, "Backspace", named}, {53, "Esc", named},        {54, "Right Super", named},
    {55, "Super", named},     {56, "Shift", named},      {57, "Caps Lock", named},
    {58, "Alt", named},       {59, "Ctrl", named},       {60, "Right Shift", named},
    {61, "Right Alt", named}, {62, "Right Ctrl", named}, {64, "F17", named},
    {65, "Keypad .", named},  {67, "Keypad *", named},   {69, "Keypad +", named},
    {71, "Num Lock", named},  {72, "Volume Up", named},  {73, "Volume Down", named},
    {74, "Mute", named},      {75, "Keypad /", named},   {76, "Keypad Enter", named},
    {78, "Keypad -", named},  {79, "F18", named},        {80, "F19", named},
    {81, "Keypad =", named},  {82, "Keypad 0", named},   {83, "Keypad 1", named},
    {84, "Keypad 2", named},  {85, "Keypad 3", named},   {86, "Keypad 4", named},
    {87, "Keypad 5", named},  {88, "Keypad 6", named},   {89, "Keypad 7", named},
    {90, "F20", named},       {91, "Keypad 8", named},   {92, "Keypad 9", named},
    {93, "¥", character},     {94, "_", character},      {95, "Keypad ,", named},
    {96, "F5", named},        {97, "F6", named},         {98, "F7", named},
    {99, "F3", named},        {100, "F8", named},        {101, "F9", named},
    {102, "Muhenkan", named}, {103, "F11", named},       {104, "Henkan", named},
    {105, "F13", named},      {106, "F16", named},       {107, "F14", named},
    {109, "F10", named},      {110, "Menu", named},      {111, "F12", named},
    {113, "F15", named},      {114, "Insert", named},    {115, "Home", named},
    {116, "Page Up", named},  {117, "Delete", named},    {118, "F4", named},
    {119, "End", named},      {120, "F2", named},        {121, "Page Down", named},
    {122, "F1", named},       {123, "Left", named},      {124, "Right", named},
    {125, "Down", named},     {126, "Up", named},
});

// `hotkeyKeyName` searches with `lower_bound`, which needs ascending key codes; this checks that
// at compile time.
static_assert(std::is_sorted(kKeyNames.begin(), kKeyNames.end(),
                             [](const KeyName& a, const KeyName& b) { return a.keyCode < b.keyCode; }));

}  // namespace

std::string hotkeyKeyName(std::int64_t keyCode) {
    const auto found =
        std::lower_bound(kKeyNames.begin(), kKeyNames.end(), keyCode,
                         [](const KeyName& key, std::int64_t code) { return key.keyCode < code; });
    // A code missing from the table, such as 52, gives "Key52".
    if (found == kKeyNames.end() || found->keyCode != keyCode) {
        return "Key" + std::to_string(keyCode);
    }
    if (found->typesACharacter) {
        // The layout's symbol wins; when it has none, the US name from the table is used. Named
        // keys never ask the layout.
        if (auto symbol = dependency<KeyboardLayoutClientKey>().keySymbol(keyCode)) {
            return *symbol;
        }
    }
    return std::string(found->name);
}

std::string hotkeyDisplayText(std::uint64_t flags, std::int64_t keyCode) {
    return hotkeyModifierSymbols(flags) + hotkeyKeyName(keyCode);
}

std::string emergencyHotkeyCombinationText(std::uint64_t flags, std::int64_t keyCode,
                                           std::int64_t pressCount) {
    // For example, with the table's US name for code 32 and Control and Shift set, three presses
    // give "Ctrl+Shift+U × 3".
    return hotkeyDisplayText(flags, keyCode) + " × " + std::to_string(pressCount);
}

std::string emergencyHotkeySummary(std::uint64_t flags, std::int64_t keyCode, std::int64_t pressCount,
                                   double timeWindow) {
    // The time window is cut to whole seconds, so 3.9 shows as 3.
    const auto seconds = static_cast<std::int64_t>(std::trunc(timeWindow));
    return localizedFormat("settings.emergencyHotkey.summary",
                           emergencyHotkeyCombinationText(flags, keyCode, pressCount), seconds);
}

}  // namespace lumenvale
