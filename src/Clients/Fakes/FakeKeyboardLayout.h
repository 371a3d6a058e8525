#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Clients/KeyboardLayoutClient.h"

namespace lumenvale {

// A keyboard layout given as the symbols of the key positions it is asked about; every other key types
// nothing.
class FakeKeyboardLayout : public std::enable_shared_from_this<FakeKeyboardLayout> {
public:
    static std::shared_ptr<FakeKeyboardLayout> make(std::map<std::int64_t, std::string> symbols = {}) {
        auto fake = std::make_shared<FakeKeyboardLayout>();
        fake->symbols = std::move(symbols);
        return fake;
    }

    KeyboardLayoutClient client() {
        return KeyboardLayoutClient{
            [self = shared_from_this()](std::int64_t keyCode) -> std::optional<std::string> {
                const auto found = self->symbols.find(keyCode);
                return found == self->symbols.end() ? std::nullopt : std::optional(found->second);
            }};
    }

    std::map<std::int64_t, std::string> symbols;
};

}  // namespace lumenvale
