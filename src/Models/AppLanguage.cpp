/*
 * Names each app language, in its own script or in English, and maps a POSIX locale name to one of
 * the app's languages. Detection cuts off the codeset and modifier, splits the rest on `_` or `-`,
 * takes the first part as the language and the first later part that looks like a territory as the
 * region. Chinese picks the Traditional or Simplified script by region; the other languages match
 * the language part against their raw values, and anything else gives English. `systemLocaleName`
 * reads the environment in order of precedence.
 */
#include "Models/AppLanguage.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace lumenvale {
namespace {

// The cast to `unsigned char` keeps `tolower` defined for bytes above 127, such as those of UTF-8
// text.
std::string lowercase(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return result;
}

std::string uppercase(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return result;
}

// A territory: two letters ("TW") or three digits ("419").
bool isRegion(std::string_view part) {
    // `all` is true for an empty part, but the size checks below keep an empty part from counting
    // as a region.
    auto all = [part](auto test) {
        for (char c : part) {
            if (!test(static_cast<unsigned char>(c))) {
                return false;
            }
        }
        return true;
    };
    return (part.size() == 2 && all([](unsigned char c) { return std::isalpha(c) != 0; })) ||
           (part.size() == 3 && all([](unsigned char c) { return std::isdigit(c) != 0; }));
}

}  // namespace

std::string_view displayName(AppLanguage language) {
    switch (language) {
        case AppLanguage::english:
            return "🇺🇸 English";
        case AppLanguage::korean:
            return "🇰🇷 한국어";
        case AppLanguage::japanese:
            return "🇯🇵 日本語";
        case AppLanguage::spanish:
            return "🇪🇸 Español";
        case AppLanguage::french:
            return "🇫🇷 Français";
        case AppLanguage::chineseTraditional:
            return "🇹🇼 繁體中文";
        case AppLanguage::chineseSimplified:
            return "🇨🇳 简体中文";
    }
    // Reached only for a value outside the enum's named members.
    return "🇺🇸 English";
}

std::string_view englishName(AppLanguage language) {
    switch (language) {
        case AppLanguage::english:
            return "English";
        case AppLanguage::korean:
            return "Korean";
        case AppLanguage::japanese:
            return "Japanese";
        case AppLanguage::spanish:
            return "Spanish";
        case AppLanguage::french:
            return "French";
        case AppLanguage::chineseTraditional:
            return "Traditional Chinese";
        case AppLanguage::chineseSimplified:
            return "Simplified Chinese";
    }
    return "English";
}

AppLanguage detectLanguageFromLocale(std::string_view localeName) {
    // language[_territory][.codeset][@modifier]; a script part ("zh_Hant_TW") is skipped.
    const std::string_view name = localeName.substr(0, localeName.find_first_of(".@"));
    std::string language;
    std::string region;
    std::size_t start = 0;
    // Trace of "zh_Hant_TW": "zh" becomes the language, "Hant" has four letters and is skipped,
    // and "TW" becomes the region, which ends the loop. Using `<=` lets a trailing empty part be
    // visited.
    for (bool first = true; start <= name.size(); first = false) {
        // A missing separator gives `npos`, which is clamped to the size. `start` then becomes
        // size + 1, and the loop ends after this last part.
        const std::size_t end = std::min(name.find_first_of("_-", start), name.size());
        const std::string_view part = name.substr(start, end - start);
        if (first) {
            language = lowercase(part);
        } else if (isRegion(part)) {
            region = uppercase(part);
            break;
        }
        start = end + 1;
    }
    // An empty environment, or the "C" or "POSIX" locale, gives English.
    if (language.empty() || language == "c" || language == "posix") {
        return AppLanguage::english;
    }
    if (language == "zh") {
        // "zh_CN", and plain "zh" with no region, give Simplified; "zh_HK" gives Traditional.
        return region == "TW" || region == "HK" || region == "MO" ? AppLanguage::chineseTraditional
                                                                  : AppLanguage::chineseSimplified;
    }
    // The Chinese raw values contain a hyphen and so could never equal a single part; Chinese is
    // handled above instead. For example, "fr_CA" matches "fr".
    for (AppLanguage candidate : {AppLanguage::english, AppLanguage::korean, AppLanguage::japanese,
                                  AppLanguage::spanish, AppLanguage::french}) {
        if (rawValue(candidate) == language) {
            return candidate;
        }
    }
    return AppLanguage::english;
}

std::string systemLocaleName() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        // A variable that is set but empty counts as unset, and the next one in the list is tried.
        if (const char* value = std::getenv(variable); value && *value) {
            return value;
        }
    }
    return {};
}

AppLanguage detectSystemLanguage() {
    return detectLanguageFromLocale(systemLocaleName());
}

}  // namespace lumenvale
