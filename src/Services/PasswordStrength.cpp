/*
 * Scores a password from 0 to 4 points by its length and by the kinds of characters it uses, then
 * maps the score to a bar count and a localization key.
 */
#include "Services/PasswordStrength.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Services/UnicodeText.h"

namespace lumenvale {
namespace {

// The 31 ASCII punctuation marks without the backslash.
bool isSpecialCharacter(std::u32string_view character) {
    // An element of more than one code point is never counted as punctuation.
    if (character.size() != 1) {
        return false;
    }
    const char32_t c = character.front();
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || c == 0x5B || (c >= 0x5D && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

}  // namespace

PasswordStrength passwordStrength(std::string_view password) {
    const std::vector<std::u32string> chars = characters(password);
    auto any = [&chars](bool (*test)(std::u32string_view)) {
        return std::any_of(chars.begin(), chars.end(), [test](const std::u32string& c) { return test(c); });
    };
    int points = 0;
    // Five points are possible; e.g. "Abcdefgh1!" has 10 characters, so it gets the first length
    // point but not the second, plus case, number and punctuation: 4, strong.
    points += chars.size() > 7 ? 1 : 0;
    points += chars.size() > 11 ? 1 : 0;
    points += any(isUppercaseCharacter) && any(isLowercaseCharacter) ? 1 : 0;
    points += any(isNumberCharacter) ? 1 : 0;
    points += any(isSpecialCharacter) ? 1 : 0;
    // The cast relies on the enumerators running from veryWeak = 0 to strong = 4; the cap folds a
    // score of 5 into strong.
    return static_cast<PasswordStrength>(std::min(points, 4));
}

int strengthLevel(PasswordStrength strength) {
    return static_cast<int>(strength);
}

std::string_view strengthKey(PasswordStrength strength) {
    switch (strength) {
        case PasswordStrength::veryWeak:
            return "credential.password.strength.veryWeak";
        case PasswordStrength::weak:
            return "credential.password.strength.weak";
        case PasswordStrength::fair:
            return "credential.password.strength.fair";
        case PasswordStrength::good:
            return "credential.password.strength.good";
        case PasswordStrength::strong:
            return "credential.password.strength.strong";
    }
    // Reached only for a value outside the named enumerators.
    return "credential.password.strength.veryWeak";
}

}  // namespace lumenvale
