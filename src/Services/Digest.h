#pragma once

#include <string>
#include <string_view>

namespace lumenvale {

// Lower-case hexadecimal SHA-256 of the text's bytes, taken as they are (UTF-8, no normalisation): exactly
// 64 characters. The only form in which credentials stay in memory while the screen is locked.
std::string sha256Hex(std::string_view text);

}  // namespace lumenvale
