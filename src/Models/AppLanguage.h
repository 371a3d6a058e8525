#pragma once

#include <string>
#include <string_view>

#include "Models/RawValueEnum.h"

namespace lumenvale {

enum class AppLanguage { english, korean, japanese, spanish, french, chineseTraditional, chineseSimplified };

template <>
struct RawValues<AppLanguage> {
    static constexpr std::array<std::pair<AppLanguage, std::string_view>, 7> table{{
        {AppLanguage::english, "en"},
        {AppLanguage::korean, "ko"},
        {AppLanguage::japanese, "ja"},
        {AppLanguage::spanish, "es"},
        {AppLanguage::french, "fr"},
        {AppLanguage::chineseTraditional, "zh-Hant"},
        {AppLanguage::chineseSimplified, "zh-Hans"},
    }};
};

// Each language in its own script with its flag; not translated.
std::string_view displayName(AppLanguage language);
// Each language's name in English, for a desktop without a font for the language's own script.
std::string_view englishName(AppLanguage language);

// The language of the current POSIX locale (LC_ALL, LC_MESSAGES, LANG) when it is one of ours, else English.
AppLanguage detectSystemLanguage();
// The locale name that decides the messages' language: the first of LC_ALL, LC_MESSAGES and LANG that is
// set and not empty; empty when none is.
std::string systemLocaleName();
// The same rule for a given locale name such as "zh_TW.UTF-8" (testable without the environment).
AppLanguage detectLanguageFromLocale(std::string_view localeName);

}  // namespace lumenvale
