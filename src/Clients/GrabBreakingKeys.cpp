/*
 * Scans the XKB actions bound to each key for the server's private grab-breaking actions and
 * collects the keycodes of keys that carry one.
 */
#include "Clients/GrabBreakingKeys.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace lumenvale {
namespace {

constexpr std::uint8_t kPrivateActionType = 0x86;  // XkbSA_XFree86Private

// The server compares the private action's text without regard to case.
bool sameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool isGrabBreakingAction(const std::array<std::uint8_t, 8>& action) {
    if (action[0] != kPrivateActionType) {
        return false;
    }
    // The text is up to the 7 data bytes after the type, ending at the first zero byte or at the
    // end of the action.
    const auto* data = reinterpret_cast<const char*>(action.data() + 1);
    const std::string_view text(data, std::find(data, data + 7, '\0') - data);
    // Matching ignores case, so "ungrab" or "CLSGRB" also count, while "Ungra" does not because
    // the sizes differ.
    return sameText(text, "Ungrab") || sameText(text, "ClsGrb");
}

}  // namespace

bool breaksGrabs(const XkbKeyActions& key) {
    // One matching action is enough; a key without actions never breaks grabs.
    return std::any_of(key.actions.begin(), key.actions.end(), isGrabBreakingAction);
}

std::vector<std::uint8_t> grabBreakingKeycodes(const std::vector<XkbKeyActions>& keys) {
    std::vector<std::uint8_t> keycodes;
    for (const XkbKeyActions& key : keys) {
        if (breaksGrabs(key)) {
            keycodes.push_back(key.keycode);
        }
    }
    return keycodes;
}

}  // namespace lumenvale
