/*
 * Gives the test layout client, whose keySymbol answers none for every key code.
 */
#include "Clients/KeyboardLayoutClient.h"

namespace lumenvale {

KeyboardLayoutClient KeyboardLayoutClient::testValue() {
    return KeyboardLayoutClient{[](std::int64_t) -> std::optional<std::string> {
        return std::nullopt;
    }};
}

}  // namespace lumenvale
