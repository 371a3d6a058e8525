#pragma once

#include <string_view>

namespace lumenvale {

// Whether `bytes` is well-formed UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF. A NUL
// byte is a valid character.
bool isValidUtf8(std::string_view bytes);

}  // namespace lumenvale
