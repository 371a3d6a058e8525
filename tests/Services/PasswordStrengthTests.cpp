/*
 * Tests passwordStrength, which scores one point for each criterion met: at least 8 characters, at
 * least 12, both letter cases, a digit of any script, and an accepted punctuation mark. Zero
 * points is veryWeak, and four or more is strong. Length counts characters, so a combining accent
 * adds none. The second test maps each level to its bar count and text key.
 */
#include <gtest/gtest.h>

#include <string>

#include "Services/PasswordStrength.h"

namespace lumenvale {
namespace {

TEST(PasswordStrength, OnePointPerCriterionCappedAtStrong) {
    struct Case {
        const char* name;
        std::string password;
        PasswordStrength expected;
    };
    using enum PasswordStrength;
    const Case cases[] = {
        {"empty", "", veryWeak},
        {"7 lower-case letters", "abcdefg", veryWeak},
        {"8 lower-case letters", "abcdefgh", weak},
        {"8 upper-case letters", "ABCDEFGH", weak},
        {"8 digits: length and number", "12345678", fair},
        {"8 letters of both cases", "abcdEFGH", fair},
        {"12 lower-case letters: both lengths", "abcdefghijkl", fair},
        {"11 of every class", "Abcdefg12!x", strong},
        {"12 of every class: five points, still strong", "Abcdefg12!xy", strong},
        {"8 with both cases and a digit", "Abcdefg1", good},
        {"a backslash earns nothing", "abcdefg\\", weak},
        {"a space earns nothing", "abcdefg ", weak},
        {"a punctuation mark earns a point", "abcdefg#", fair},
        {"a non-ASCII symbol earns nothing", "abcdefg\xE2\x82\xAC", weak},   // €
        {"any script's digits count as a number", "abcdefg\xD9\xA3", fair},  // ٣
        {"7 characters of 8 scalars stay short", "abcdefe\xCC\x81", veryWeak},
        {"short but varied", "aB1!", good},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(passwordStrength(c.password), c.expected) << c.name;
    }
}

TEST(PasswordStrength, LevelsNameTheirTextAndFillAsManyBars) {
    struct Case {
        PasswordStrength strength;
        int bars;
        const char* key;
    };
    const Case cases[] = {
        {PasswordStrength::veryWeak, 0, "credential.password.strength.veryWeak"},
        {PasswordStrength::weak, 1, "credential.password.strength.weak"},
        {PasswordStrength::fair, 2, "credential.password.strength.fair"},
        {PasswordStrength::good, 3, "credential.password.strength.good"},
        {PasswordStrength::strong, 4, "credential.password.strength.strong"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(strengthLevel(c.strength), c.bars);
        EXPECT_EQ(strengthKey(c.strength), c.key);
    }
}

}  // namespace
}  // namespace lumenvale
