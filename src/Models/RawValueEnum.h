#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lumenvale {

// The stored form of the settings enumerations: each case has one string raw value, and the cases have a
// fixed order. Each enumeration specialises RawValues with its table.
template <class E>
struct RawValues;

template <class E>
constexpr auto allCases() {
    std::array<E, RawValues<E>::table.size()> cases{};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        cases[i] = RawValues<E>::table[i].first;
    }
    return cases;
}

// The position of `value` among allCases<E>().
template <class E>
constexpr std::size_t caseIndex(E value) {
    std::size_t index = 0;
    while (index < RawValues<E>::table.size() && RawValues<E>::table[index].first != value) {
        ++index;
    }
    return index;
}

template <class E>
constexpr std::string_view rawValue(E value) {
    for (const auto& [c, raw] : RawValues<E>::table) {
        if (c == value) {
            return raw;
        }
    }
    return {};
}

// None when `raw` is not one of the raw values (they are case-sensitive).
template <class E>
constexpr std::optional<E> fromRawValue(std::string_view raw) {
    for (const auto& [c, r] : RawValues<E>::table) {
        if (r == raw) {
            return c;
        }
    }
    return std::nullopt;
}

}  // namespace lumenvale
