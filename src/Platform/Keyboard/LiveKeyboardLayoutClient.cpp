#include "Platform/Keyboard/LiveKeyboardLayoutClient.h"

#include <memory>
#include <optional>

#include "Clients/X11KeyPositions.h"
#include "Platform/Keyboard/XkbLayoutSymbols.h"

namespace lumenvale {

KeyboardLayoutClient makeLiveKeyboardLayoutClient() {
    // The reader is made at the first question, on the main thread, once the application's connection is up.
    auto reader = std::make_shared<std::optional<std::shared_ptr<XkbLayoutSymbols>>>();
    return KeyboardLayoutClient{[reader](std::int64_t keyCode) -> std::optional<std::string> {
        if (!*reader) {
            *reader = XkbLayoutSymbols::forApplication();
        }
        const std::shared_ptr<XkbLayoutSymbols>& symbols = **reader;
        if (!symbols) {
            return std::nullopt;
        }
        for (const std::uint8_t keycode : x11KeycodesForVirtualKeyCode(keyCode)) {
            if (auto symbol = symbols->keySymbol(keycode)) {
                return symbol;
            }
        }
        return std::nullopt;
    }};
}

}  // namespace lumenvale
