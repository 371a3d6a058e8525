#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumenvale {

// The grapheme-cluster break class of a code point (UAX #29).
enum class GraphemeBreak : std::uint8_t {
    other,
    cr,
    lf,
    control,
    extend,
    zwj,
    regionalIndicator,
    prepend,
    spacingMark,
    l,
    v,
    t,
    lv,
    lvt,
};

// What the rules of this program ask of a code point.
struct UnicodeProperties {
    enum Flag : std::uint16_t {
        extendedPictographic = 1 << 0,
        numeric = 1 << 1,  // a Numeric_Type other than None
        uppercase = 1 << 2,
        lowercase = 1 << 3,
        cased = 1 << 4,
        changesWhenUppercased = 1 << 5,
        changesWhenLowercased = 1 << 6,
    };

    GraphemeBreak graphemeBreak = GraphemeBreak::other;
    std::uint16_t flags = 0;

    bool has(Flag flag) const { return (flags & flag) != 0; }
};

UnicodeProperties unicodeProperties(char32_t scalar);

// The Unicode scalars of UTF-8 text; every byte that does not start a well-formed sequence stands for
// U+FFFD, so any bytes can be judged.
std::u32string decodeUtf8(std::string_view text);

// The characters of the text as the user sees them (extended grapheme clusters), in order.
std::vector<std::u32string> characters(std::string_view utf8);
std::size_t characterCount(std::string_view utf8);

// Tests of one character (one grapheme cluster). A number is a character whose first scalar has a numeric
// type (any script's digits, fractions, numerals). Upper- and lower-case follow the case properties: a
// single scalar by its Uppercase or Lowercase property, a longer character when it is cased and the
// other case mapping leaves it unchanged.
bool isNumberCharacter(std::u32string_view character);
bool isUppercaseCharacter(std::u32string_view character);
bool isLowercaseCharacter(std::u32string_view character);

namespace unicode_tables {
struct Run {
    char32_t first;       // the run lasts until the next entry's first code point
    std::uint16_t value;  // GraphemeBreak in the low four bits, UnicodeProperties::flags above them
};
extern const std::size_t runCount;
extern const Run runs[];
}  // namespace unicode_tables

}  // namespace lumenvale
