/*
 * Tests breaksGrabs, which decides from a key's bound actions whether the key ends grabs, and
 * grabBreakingKeycodes, which applies it to a list of keys. A helper builds each action as an
 * 8-byte array, so the rows state only the action type and its text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "Clients/GrabBreakingKeys.h"

namespace lumenvale {
namespace {

// An action as the server sends it: the type, then up to 7 bytes of data.
std::array<std::uint8_t, 8> action(std::uint8_t type, const char* data = "") {
    // Zero-filled, so text shorter than 7 bytes leaves zeros after it; "Ungrabs" fills all 7 and
    // differs from "Ungrab" in its last byte.
    std::array<std::uint8_t, 8> bytes{};
    bytes[0] = type;
    std::memcpy(bytes.data() + 1, data, std::min<std::size_t>(std::strlen(data), 7));
    return bytes;
}

constexpr std::uint8_t kNoAction = 0x00;
constexpr std::uint8_t kSetMods = 0x01;
constexpr std::uint8_t kPrivate = 0x86;

TEST(GrabBreakingKeys, FindsTheActionsThatEndGrabs) {
    // Per the rows, a key breaks grabs when any of its levels holds a private action whose text is
    // Ungrab or ClsGrb in any letter case; other texts, the same text under another type, or no
    // action do not.
    const struct {
        const char* name;
        XkbKeyActions key;
        bool breaks;
    } cases[] = {
        {"deactivate every grab", {106, {action(kPrivate, "Ungrab")}}, true},
        {"close the grabbing client", {63, {action(kPrivate, "ClsGrb")}}, true},
        {"in any case", {63, {action(kPrivate, "clsGRB")}}, true},
        {"on the fifth level, as the keyboard option binds it",
         {106,
          {action(kNoAction), action(kNoAction), action(kNoAction), action(kNoAction),
           action(kPrivate, "Ungrab")}},
         true},
        {"print the grabs (a debugging aid of the server)", {63, {action(kPrivate, "PrGrbs")}}, false},
        {"switch the video mode", {63, {action(kPrivate, "+VMode")}}, false},
        {"a longer text", {63, {action(kPrivate, "Ungrabs")}}, false},
        {"the text under another action type", {63, {action(kSetMods, "Ungrab")}}, false},
        {"no action", {106, {action(kNoAction)}}, false},
        {"nothing bound", {106, {}}, false},
    };
    // SCOPED_TRACE names the row in any failure, since every row runs inside one test.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(breaksGrabs(c.key), c.breaks);
    }
}

TEST(GrabBreakingKeys, ListsTheKeycodesOfTheKeysThatDoInOrder) {
    const std::vector<XkbKeyActions> keys = {
        {37, {action(kSetMods)}},
        {63, {action(kNoAction), action(kPrivate, "ClsGrb")}},
        {106, {action(kPrivate, "Ungrab")}},
        {107, {}},
    };
    // Keycodes come out in input order, only for keys with a breaking action on some level; an
    // empty list gives an empty result.
    EXPECT_EQ(grabBreakingKeycodes(keys), (std::vector<std::uint8_t>{63, 106}));
    EXPECT_TRUE(grabBreakingKeycodes({}).empty());
}

}  // namespace
}  // namespace lumenvale
