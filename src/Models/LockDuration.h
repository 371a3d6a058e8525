/*
 * Declares the lock-length choices, the raw strings the settings record stores for them, and the
 * seconds and label lookups; a stored string not in the table decodes to the default `never`.
 */
#pragma once

#include <optional>
#include <string>

#include "Models/RawValueEnum.h"

namespace lumenvale {

enum class LockDuration { never, minute1, minutes5, minutes10, minutes30, hours1, hours2 };

template <>
struct RawValues<LockDuration> {
    static constexpr std::array<std::pair<LockDuration, std::string_view>, 7> table{{
        {LockDuration::never, "never"},
        {LockDuration::minute1, "minute1"},
        {LockDuration::minutes5, "minutes5"},
        {LockDuration::minutes10, "minutes10"},
        {LockDuration::minutes30, "minutes30"},
        {LockDuration::hours1, "hours1"},
        {LockDuration::hours2, "hours2"},
    }};
};

// Seconds a lock lasts before it ends by itself; none for `never`.
std::optional<double> seconds(LockDuration duration);
// The label in the interface language; empty for a value outside the cases.
std::string displayName(LockDuration duration);

}  // namespace lumenvale
