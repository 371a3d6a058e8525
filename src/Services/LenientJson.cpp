/*
 * Parses JSON strictly first and, only when that fails, repairs the text and parses it again,
 * reporting which of the two happened. The repair walks the bytes once and tracks whether it is
 * inside a string. Outside strings it replaces numbers too large for a double with null.
 * Everywhere it replaces each byte that does not start a well-formed UTF-8 sequence with U+FFFD.
 * Text that still fails after repair gives no result.
 */
#include "Services/LenientJson.h"

#include <charconv>
#include <cstddef>
#include <limits>
#include <string>
#include <system_error>
#include <utility>

namespace lumenvale {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at `at` (no overlong forms, surrogates or code points past
// U+10FFFF), or 0 when there is none.
std::size_t utf8SequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) {
        return static_cast<unsigned char>(text[at + i]);
    };
    const std::size_t available = text.size() - at;
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // The bounds on the second byte rule out bad forms: E0 needs A0 to BF (no overlong forms), ED
    // stops at 9F (no surrogates), F0 needs 90 or more, and F4 stops at 8F (nothing past
    // U+10FFFF). C0, C1 and F5 to FF never lead. For example, ED A0 80 gives 0, and readable then
    // replaces each of its three bytes.
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length is checked before any later byte is read, so a sequence cut off at the end of the
    // text reads as invalid instead of running past it.
    if (available < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (!isContinuation(byte(i))) {
            return 0;
        }
    }
    return length;
}

bool isNumberCharacter(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// The power of ten of the number's first significant digit, roughly: enough to tell a number too large
// for a double from one too small.
long long decimalMagnitude(std::string_view number) {
    if (!number.empty() && number.front() == '-') {
        number.remove_prefix(1);
    }
    const std::size_t e = number.find_first_of("eE");
    const std::string_view mantissa = number.substr(0, e);
    long long exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view digits = number.substr(e + 1);
        const bool negative = !digits.empty() && digits.front() == '-';
        if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
            digits.remove_prefix(1);
        }
        // The sign was stripped because from_chars for integers accepts '-' but not '+'; it is
        // applied again just below.
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), exponent);
        if (error != std::errc()) {
            exponent = std::numeric_limits<int>::max();  // far past any double either way
        }
        exponent = negative ? -exponent : exponent;
    }
    const std::size_t point = mantissa.find('.');
    const std::string_view whole = mantissa.substr(0, point);
    const std::size_t firstWhole = whole.find_first_not_of('0');
    if (firstWhole != std::string_view::npos) {
        // For "12.5e3", the whole part "12" has two significant digits, giving 2 - 0 - 1 + 3 = 4,
        // and 12500 is indeed 1.25e4.
        return static_cast<long long>(whole.size() - firstWhole) - 1 + exponent;
    }
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : mantissa.substr(point + 1);
    const std::size_t firstFraction = fraction.find_first_not_of('0');
    // For "0.004e2", the first nonzero fraction digit is at index 2, giving -2 - 1 + 2 = -1, and
    // the value is 0.4. A number made only of zeros gives 0.
    return firstFraction == std::string_view::npos ? 0
                                                   : -static_cast<long long>(firstFraction) - 1 + exponent;
}

// A well-formed number too large for a double; one too small reads as 0 and is left alone.
bool overflows(std::string_view number) {
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // from_chars reports result_out_of_range both for overflow and for underflow, and the
    // magnitude tells them apart: "1e400" gives 400 and becomes null, while "1e-400" gives -400
    // and is copied unchanged. A run that does not parse to its end is also copied unchanged.
    return error == std::errc::result_out_of_range && end == number.data() + number.size() &&
           decimalMagnitude(number) > 0;
}

std::string readable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool inString = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // An escape is copied as a pair, so an escaped quote does not end the string.
        if (inString && c == '\\' && i + 1 < text.size()) {
            out.append(text.substr(i, 2));
            i += 2;
            continue;
        }
        if (c == '"') {
            inString = !inString;
        } else if (!inString && (c == '-' || (c >= '0' && c <= '9'))) {
            std::size_t end = i;
            while (end < text.size() && isNumberCharacter(text[end])) {
                ++end;
            }
            const std::string_view number = text.substr(i, end - i);
            out.append(overflows(number) ? std::string_view("null") : number);
            i = end;
            continue;
        }
        // Any other byte, inside a string or outside one, is kept as its full UTF-8 sequence or
        // replaced by U+FFFD, consuming one byte.
        if (const std::size_t length = utf8SequenceLength(text, i); length > 0) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out.append(kReplacementCharacter);
            ++i;
        }
    }
    return out;
}

}  // namespace

// Valid text is returned as parsed, with repaired false. JsonFileUserDefaults checks the flag and
// keeps a dated copy of the file before overwriting repaired contents.
std::optional<LenientJson> parseLenientJson(std::string_view text) {
    auto strict = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!strict.is_discarded()) {
        return LenientJson{std::move(strict), false};
    }
    // Repair fixes only encoding and overflowing numbers, so text that is truncated or has broken
    // syntax still fails here.
    auto repaired = nlohmann::json::parse(readable(text), nullptr, /*allow_exceptions=*/false);
    if (repaired.is_discarded()) {
        return std::nullopt;
    }
    return LenientJson{std::move(repaired), true};
}

}  // namespace lumenvale
