/*
 * Expands printf-style placeholders in a pattern with typed arguments: formatText scans the text,
 * parsePlaceholder reads one placeholder's position, flags, width, precision and conversion, and
 * render converts and pads the chosen argument. Only d, i, u, f and @ are conversions. Text that
 * does not parse as a placeholder, and placeholders whose argument is missing, are copied as
 * written, so a bad pattern turns into visible text.
 */
#include "Services/TextFormat.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace lumenvale {
namespace {

// Wider fields than this are not a layout anyone means; the placeholder is left as written.
constexpr int maxField = 64;

struct Placeholder {
    std::optional<std::size_t> position;  // 1-based, from "%N$"
    bool zeroPad = false;
    bool leftAlign = false;
    int width = 0;
    std::optional<int> precision;
    char conversion = 0;
};

// Reads a small decimal number at `i`; none when there is no digit or it is too large.
std::optional<int> readNumber(std::string_view text, std::size_t& i) {
    // Gives none once the value passes 9999, which keeps the int from overflowing; `i` is then
    // left partway through the digits.
    const std::size_t start = i;
    int value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + (text[i] - '0');
        if (value > 9999) {
            return std::nullopt;
        }
        ++i;
    }
    if (i == start) {
        return std::nullopt;
    }
    return value;
}

// Parses the placeholder that starts after the '%' at `i`; on success `i` is past its conversion.
std::optional<Placeholder> parsePlaceholder(std::string_view text, std::size_t& i) {
    Placeholder placeholder;
    std::size_t j = i;
    // The position is read on a copy, so digits without a following '$' are read again below as
    // flags and width: in "%05d" the 05 is not a position, so '0' becomes the flag and 5 the
    // width.
    if (std::size_t k = j; auto position = readNumber(text, k)) {
        if (k < text.size() && text[k] == '$') {
            if (*position == 0) {
                return std::nullopt;
            }
            placeholder.position = static_cast<std::size_t>(*position);
            j = k + 1;
        }
    }
    for (; j < text.size() && (text[j] == '0' || text[j] == '-'); ++j) {
        (text[j] == '0' ? placeholder.zeroPad : placeholder.leftAlign) = true;
    }
    // The width must start with 1 to 9 so that a leading 0 stays a flag.
    if (j < text.size() && text[j] >= '1' && text[j] <= '9') {
        auto width = readNumber(text, j);
        if (!width || *width > maxField) {
            return std::nullopt;
        }
        placeholder.width = *width;
    }
    if (j < text.size() && text[j] == '.') {
        ++j;
        std::size_t k = j;
        auto precision = readNumber(text, k);
        if (precision && *precision > maxField) {
            return std::nullopt;
        }
        // A '.' with no digits after it means precision 0.
        placeholder.precision = precision.value_or(0);
        j = k;
    }
    // Length modifiers (l, ll, h, hh, q, z) are skipped; they are accepted only before d, i or u,
    // so "%lf" is left as text.
    const bool hasLength =
        j < text.size() && (text[j] == 'l' || text[j] == 'h' || text[j] == 'q' || text[j] == 'z');
    if (hasLength) {
        const char length = text[j++];
        if ((length == 'l' || length == 'h') && j < text.size() && text[j] == length) {
            ++j;
        }
    }
    if (j >= text.size()) {
        return std::nullopt;
    }
    const char conversion = text[j];
    const bool integer = conversion == 'd' || conversion == 'i' || conversion == 'u';
    if (!integer && (conversion != '@' && conversion != 'f')) {
        return std::nullopt;
    }
    if (hasLength && !integer) {
        return std::nullopt;
    }
    placeholder.conversion = conversion;
    i = j + 1;
    return placeholder;
}

std::string integerText(std::int64_t value) {
    return std::to_string(value);
}

std::string doubleText(double value, std::optional<int> precision) {
    char buffer[512];
    // Without a precision, to_chars gives the shortest text that reads back as the same double;
    // 512 bytes hold the fixed form of the largest double with a precision of 64.
    auto result =
        precision ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, *precision)
                  : std::to_chars(buffer, buffer + sizeof buffer, value);
    if (result.ec != std::errc()) {
        return std::to_string(value);
    }
    return std::string(buffer, result.ptr);
}

std::int64_t toInteger(double value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    // 9.2e18 lies just inside the int64 range, so the clamped cast is defined; it truncates toward
    // zero, e.g. -2.7 becomes -2.
    constexpr double limit = 9.2e18;
    return static_cast<std::int64_t>(std::fmax(-limit, std::fmin(limit, value)));
}

std::size_t displayLength(const std::string& text) {
    std::size_t length = 0;
    for (unsigned char c : text) {
        length += (c & 0xC0) != 0x80 ? 1 : 0;  // count characters, not UTF-8 bytes
    }
    return length;
}

std::string render(const Placeholder& placeholder, const FormatArg& arg) {
    std::string body;
    bool numeric = false;
    const auto& value = arg.value();
    if (placeholder.conversion == '@') {
        if (auto text = std::get_if<std::string>(&value)) {
            body = *text;
        } else if (auto integer = std::get_if<std::int64_t>(&value)) {
            body = integerText(*integer);
        } else {
            body = doubleText(std::get<double>(value), std::nullopt);
        }
    } else if (auto text = std::get_if<std::string>(&value)) {
        body = *text;  // a value of the wrong kind is still shown, never reinterpreted
    } else if (placeholder.conversion == 'f') {
        const double number = std::holds_alternative<double>(value)
                                  ? std::get<double>(value)
                                  : static_cast<double>(std::get<std::int64_t>(value));
        body = doubleText(number, placeholder.precision.value_or(6));
        // numeric is false for text and for non-finite results, so zero padding never fills in
        // front of inf or nan.
        numeric = std::isfinite(number);
    } else {
        const std::int64_t number = std::holds_alternative<std::int64_t>(value)
                                        ? std::get<std::int64_t>(value)
                                        : toInteger(std::get<double>(value));
        body = integerText(number);
        numeric = true;
    }

    const std::size_t length = displayLength(body);
    const std::size_t width = static_cast<std::size_t>(placeholder.width);
    if (length >= width) {
        return body;
    }
    const std::size_t padding = width - length;
    // Left alignment wins over zero padding and always pads with spaces.
    if (placeholder.leftAlign) {
        return body + std::string(padding, ' ');
    }
    if (placeholder.zeroPad && numeric) {
        const std::size_t sign = !body.empty() && body.front() == '-' ? 1 : 0;
        // Zeros go after a minus sign: -42 with width 6 gives "-00042".
        return body.substr(0, sign) + std::string(padding, '0') + body.substr(sign);
    }
    return std::string(padding, ' ') + body;
}

}  // namespace

std::string formatText(std::string_view pattern, const std::vector<FormatArg>& args) {
    std::string out;
    out.reserve(pattern.size());
    std::size_t nextArg = 0;
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        std::size_t end = i + 1;
        auto placeholder = parsePlaceholder(pattern, end);
        // Only the '%' is copied; scanning resumes right after it, so the rest of a broken
        // placeholder appears as plain text.
        if (!placeholder) {
            out += c;
            ++i;
            continue;
        }
        // Positional placeholders do not advance nextArg: "%2$@ %@" with "a", "b" gives "b a".
        const std::size_t index = placeholder->position ? *placeholder->position - 1 : nextArg++;
        if (index < args.size()) {
            out += render(*placeholder, args[index]);
        } else {
            // With no such argument, the whole placeholder, from '%' through its conversion, stays
            // in the output.
            out.append(pattern.substr(i, end - i));
        }
        i = end;
    }
    return out;
}

}  // namespace lumenvale
