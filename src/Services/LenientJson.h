#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace lumenvale {

struct LenientJson {
    nlohmann::json value;
    // Something had to be replaced to read it.
    bool repaired = false;
};

// Reads JSON whose structure is sound but whose values a strict reader refuses as a whole: bytes that are
// not UTF-8 become U+FFFD, and a number too large for a double becomes null, so that a reader going key by
// key loses only those values. None when the text is not JSON even then.
std::optional<LenientJson> parseLenientJson(std::string_view text);

}  // namespace lumenvale
