#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lumenvale {

// One value for a placeholder of formatText.
class FormatArg {
public:
    using Value = std::variant<std::string, std::int64_t, double>;

    FormatArg(std::string text) : value_(std::move(text)) {}
    FormatArg(std::string_view text) : value_(std::string(text)) {}
    FormatArg(const char* text) : value_(std::string(text ? text : "")) {}
    template <std::integral T>
    FormatArg(T number) : value_(static_cast<std::int64_t>(number)) {}
    template <std::floating_point T>
    FormatArg(T number) : value_(static_cast<double>(number)) {}

    const Value& value() const { return value_; }

private:
    Value value_;
};

// Fills the printf-style placeholders of a (translated) pattern with `args`, in order:
//   %@  any value as text          %d %i %u, with l, ll, h, hh, q or z   an integer
//   %f  %.Nf  a number, N decimals (6 without)   %%  a percent sign
// Width and the flags 0 and - work as in printf (%02d, %-5@); "%2$@" takes the second argument.
// A placeholder without an argument, and anything that is no placeholder, stays as written. Only `args`
// are ever read: a translation with more placeholders than the code has values cannot read past them.
std::string formatText(std::string_view pattern, const std::vector<FormatArg>& args);

}  // namespace lumenvale
