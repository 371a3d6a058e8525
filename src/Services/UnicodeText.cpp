/*
 * Splits UTF-8 text into user-perceived characters and tests them. decodeUtf8 turns bytes into
 * scalars, each bad byte becoming U+FFFD; characters looks each scalar up in the sorted run table
 * through unicodeProperties and asks breaksBetween whether a new cluster starts, carrying
 * emoji-ZWJ and regional-indicator state from scalar to scalar. The number and case tests read
 * flags from the same table.
 */
#include "Services/UnicodeText.h"

#include <algorithm>

namespace lumenvale {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// UAX #29's rules between two code points; `afterPictographZwj` says the text so far ends with
// Extended_Pictographic Extend* ZWJ, `regionalIndicatorRun` how many regional indicators end it.
bool breaksBetween(GraphemeBreak before, GraphemeBreak after, bool afterPictographZwj, bool nextIsPictograph,
                   std::size_t regionalIndicatorRun) {
    using enum GraphemeBreak;
    // CR LF is the only pair of control classes kept together; any other CR, LF or control on
    // either side forces a break.
    if (before == cr && after == lf) {
        return false;
    }
    if (before == control || before == cr || before == lf || after == control || after == cr || after == lf) {
        return true;
    }
    // Hangul syllables: L joins L, V, LV or LVT; LV or V joins V or T; LVT or T joins T.
    if (before == l && (after == l || after == v || after == lv || after == lvt)) {
        return false;
    }
    if ((before == lv || before == v) && (after == v || after == t)) {
        return false;
    }
    if ((before == lvt || before == t) && after == t) {
        return false;
    }
    // Extend, ZWJ and SpacingMark attach to what precedes them; Prepend attaches to what follows
    // it.
    if (after == extend || after == zwj || after == spacingMark || before == prepend) {
        return false;
    }
    if (afterPictographZwj && nextIsPictograph) {
        return false;
    }
    if (before == regionalIndicator && after == regionalIndicator) {
        // For indicators A, B, C: before B the run is 1, so B joins A; before C it is 2, so C
        // opens a new cluster.
        return regionalIndicatorRun % 2 == 0;  // flags pair up from the start of the run
    }
    return true;
}

}  // namespace

UnicodeProperties unicodeProperties(char32_t scalar) {
    using unicode_tables::Run;
    const Run* end = unicode_tables::runs + unicode_tables::runCount;
    // upper_bound needs the runs sorted by first and finds the first run starting after the
    // scalar; the run before it holds the scalar. With runs at 0x00, 0x0A, 0x0B, scalar 0x0A lands
    // on the 0x0B entry and takes the 0x0A run's value.
    const Run* next = std::upper_bound(unicode_tables::runs, end, scalar,
                                       [](char32_t c, const Run& run) { return c < run.first; });
    const std::uint16_t value = next == unicode_tables::runs ? 0 : (next - 1)->value;
    // The low four bits give the break class, the rest the flags.
    return {static_cast<GraphemeBreak>(value & 0xF), static_cast<std::uint16_t>(value >> 4)};
}

std::u32string decodeUtf8(std::string_view text) {
    std::u32string scalars;
    // Each byte yields at most one scalar, so the byte count is an upper bound.
    scalars.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t value = 0;
        char32_t minimum = 0;
        if (lead < 0x80) {
            scalars.push_back(lead);
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, value = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, value = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            // Continuation bytes and 0xF8 to 0xFF leave length at 0, which fails below.
            length = 4, value = lead & 0x07, minimum = 0x10000;
        }
        // A sequence cut off by the end of the text is rejected.
        bool wellFormed = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; wellFormed && k < length; ++k) {
            const auto byte = static_cast<unsigned char>(text[i + k]);
            wellFormed = isContinuation(byte);
            value = (value << 6) | (byte & 0x3F);
        }
        // Rejects overlong forms (C0 80 decodes to 0, under the minimum 0x80), values past
        // U+10FFFF and surrogates.
        wellFormed =
            wellFormed && value >= minimum && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
        if (wellFormed) {
            scalars.push_back(value);
            i += length;
        } else {
            scalars.push_back(kReplacement);
            // Only the lead byte is consumed, so the next bytes are read again as leads: E2 82 41
            // gives U+FFFD, U+FFFD, 'A'.
            ++i;
        }
    }
    return scalars;
}

std::vector<std::u32string> characters(std::string_view utf8) {
    const std::u32string scalars = decodeUtf8(utf8);
    std::vector<std::u32string> result;
    GraphemeBreak before = GraphemeBreak::control;  // nothing joins the first scalar to what precedes it
    bool afterPictograph = false;                   // the text ends with Extended_Pictographic Extend*
    bool afterPictographZwj = false;                // … followed by a ZWJ
    std::size_t regionalIndicatorRun = 0;
    for (const char32_t scalar : scalars) {
        const UnicodeProperties properties = unicodeProperties(scalar);
        const GraphemeBreak after = properties.graphemeBreak;
        const bool pictograph = properties.has(UnicodeProperties::extendedPictographic);
        // The first scalar always opens a cluster.
        if (result.empty() ||
            breaksBetween(before, after, afterPictographZwj, pictograph, regionalIndicatorRun)) {
            result.emplace_back();
        }
        result.back().push_back(scalar);

        // Extend keeps afterPictograph, a ZWJ moves it into afterPictographZwj, anything else
        // clears both; so in man ZWJ woman the woman joins the man's cluster.
        if (pictograph) {
            afterPictograph = true;
            afterPictographZwj = false;
        } else if (after == GraphemeBreak::extend) {
            afterPictographZwj = false;
        } else if (after == GraphemeBreak::zwj) {
            afterPictographZwj = afterPictograph;
            afterPictograph = false;
        } else {
            afterPictograph = afterPictographZwj = false;
        }
        // Any other class ends the run.
        regionalIndicatorRun = after == GraphemeBreak::regionalIndicator ? regionalIndicatorRun + 1 : 0;
        before = after;
    }
    return result;
}

std::size_t characterCount(std::string_view utf8) {
    return characters(utf8).size();
}

bool isNumberCharacter(std::u32string_view character) {
    // Only the first scalar counts, so a digit with a combining mark is still a number.
    return !character.empty() && unicodeProperties(character.front()).has(UnicodeProperties::numeric);
}

namespace {

bool anyScalarHas(std::u32string_view character, UnicodeProperties::Flag flag) {
    return std::any_of(character.begin(), character.end(),
                       [flag](char32_t scalar) { return unicodeProperties(scalar).has(flag); });
}

// Cased: it has the Cased property as a single scalar, or some case mapping changes it.
bool isCasedCharacter(std::u32string_view character) {
    if (character.size() == 1 && unicodeProperties(character.front()).has(UnicodeProperties::cased)) {
        return true;
    }
    return anyScalarHas(character, UnicodeProperties::changesWhenUppercased) ||
           anyScalarHas(character, UnicodeProperties::changesWhenLowercased);
}

bool hasCase(std::u32string_view character, UnicodeProperties::Flag property,
             UnicodeProperties::Flag changesUnderThisCase) {
    if (character.empty()) {
        return false;
    }
    if (character.size() == 1 && unicodeProperties(character.front()).has(property)) {
        return true;
    }
    // Also reached by a single scalar without the property. For uppercase: no scalar changes when
    // uppercased and the character is cased.
    return !anyScalarHas(character, changesUnderThisCase) && isCasedCharacter(character);
}

}  // namespace

bool isUppercaseCharacter(std::u32string_view character) {
    return hasCase(character, UnicodeProperties::uppercase, UnicodeProperties::changesWhenUppercased);
}

bool isLowercaseCharacter(std::u32string_view character) {
    return hasCase(character, UnicodeProperties::lowercase, UnicodeProperties::changesWhenLowercased);
}

}  // namespace lumenvale
