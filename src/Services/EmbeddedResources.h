#pragma once

#include <string_view>

namespace lumenvale {

// The Localizable.json text of a language folder ("en", "zh-Hant", …) built into the program; empty when
// there is no such folder.
std::string_view embeddedLanguageFile(std::string_view language);

}  // namespace lumenvale
