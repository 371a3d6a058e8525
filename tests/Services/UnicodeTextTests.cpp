// Characters as the user sees them, and the number and case tests the credential rules read.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "Services/UnicodeText.h"

namespace lumenvale {
namespace {

// Each case names the rule it pins down. Line ends join only as CR followed by LF, so a, CR LF, b
// counts 3 while LF CR counts 2. Regional indicators pair from the left, so three of them make a
// flag and a lone indicator, 2 in all.
TEST(UnicodeText, CountsGraphemeClustersNotBytesOrScalars) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t characters;
    };
    const Case cases[] = {
        {"empty", "", 0},
        {"ASCII", "Abc!9", 5},
        {"CR LF is one", "a\r\nb", 3},
        {"LF CR is two", "\n\r", 2},
        {"precomposed accent", "\xC3\xA9", 1},                 // é
        {"combining accent joins its base", "e\xCC\x81x", 2},  // e + U+0301, x
        {"full-width digits", "\xEF\xBC\x91\xEF\xBC\x92", 2},  // １２
        {"two flags", "\xF0\x9F\x87\xB0\xF0\x9F\x87\xB7\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5", 2},
        {"a flag and a lone indicator", "\xF0\x9F\x87\xB0\xF0\x9F\x87\xB7\xF0\x9F\x87\xAF", 2},
        {"family joined by ZWJ", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7",
         1},
        {"skin tone modifier", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 1},
        {"ZWJ after a letter does not join the next pictograph", "a\xE2\x80\x8D\xF0\x9F\x91\xA9", 2},
        {"Hangul jamo L V T", "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB", 1},
        {"keycap", "1\xEF\xB8\x8F\xE2\x83\xA3", 1},
        {"each broken byte is one character", "a\xFF\xC3", 3},
        {"surrogate encoded in UTF-8 is broken", "\xED\xA0\x80", 3},
        {"overlong encoding is broken", "\xC0\xAF", 2},
    };
    // The invalid inputs at the end are counted one character per byte: the three-byte encoded
    // surrogate gives 3 and the two-byte overlong form gives 2.
    for (const Case& c : cases) {
        EXPECT_EQ(characterCount(c.text), c.characters) << c.name;
    }
}

// Each test takes one whole character as UTF-32 and judges it by its base. A combining accent
// keeps the case of the letter before it, and a keycap counts as a number through its leading
// digit. A Roman numeral is both a number and a capital, a title-case letter is neither case, and
// the empty string is false for all three.
TEST(UnicodeText, NumberAndCaseTestsOfWholeCharacters) {
    struct Case {
        const char* name;
        std::u32string character;
        bool number;
        bool upper;
        bool lower;
    };
    const Case cases[] = {
        {"ASCII digit", U"7", true, false, false},
        {"Arabic-Indic digit", U"\u0663", true, false, false},
        {"full-width digit", U"\uFF15", true, false, false},
        {"vulgar fraction", U"\u00BD", true, false, false},
        {"Roman numeral (a number and a capital)", U"\u216B", true, true, false},
        {"keycap starts with a digit", U"1\uFE0F\u20E3", true, false, false},
        {"capital letter", U"A", false, true, false},
        {"small letter", U"z", false, false, true},
        {"capital with combining accent", U"E\u0301", false, true, false},
        {"small with combining accent", U"e\u0301", false, false, true},
        {"title-case letter is neither", U"\u01C5", false, false, false},
        {"sharp s is small", U"\u00DF", false, false, true},
        {"Greek capital", U"\u03A9", false, true, false},
        {"punctuation", U"!", false, false, false},
        {"CJK ideograph", U"\u5B57", false, false, false},
        {"nothing", U"", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isNumberCharacter(c.character), c.number) << c.name;
        EXPECT_EQ(isUppercaseCharacter(c.character), c.upper) << c.name;
        EXPECT_EQ(isLowercaseCharacter(c.character), c.lower) << c.name;
    }
}

// Spot-checks the property table at both ends of the code space, U+0000 and U+10FFFF, and on ZWJ
// and the first regional indicator.
TEST(UnicodeText, TableCoversTheWholeCodeSpace) {
    EXPECT_EQ(unicodeProperties(U'\0').graphemeBreak, GraphemeBreak::control);
    EXPECT_EQ(unicodeProperties(U'\u200D').graphemeBreak, GraphemeBreak::zwj);
    EXPECT_EQ(unicodeProperties(U'\U0001F1E6').graphemeBreak, GraphemeBreak::regionalIndicator);
    EXPECT_EQ(unicodeProperties(U'\U0010FFFF').graphemeBreak, GraphemeBreak::other);
    EXPECT_TRUE(unicodeProperties(U'\U0001F600').has(UnicodeProperties::extendedPictographic));
    // A four-byte sequence past U+10FFFF decodes to one U+FFFD per byte, four in all, which
    // matches the per-byte count of broken input above.
    const std::u32string decoded = decodeUtf8("\xF4\x90\x80\x80");  // above U+10FFFF
    EXPECT_EQ(decoded, std::u32string(4, U'\uFFFD'));
}

}  // namespace
}  // namespace lumenvale
