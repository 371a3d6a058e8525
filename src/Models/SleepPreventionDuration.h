/*
 * Declares how long sleep prevention lasts, the raw strings stored for each case, and the seconds
 * and label lookups. The stored strings start with the number ("5min", "1hour") and are matched
 * case-sensitively, so any other spelling decodes to the default.
 */
#pragma once

#include <optional>
#include <string>

#include "Models/RawValueEnum.h"

namespace lumenvale {

enum class SleepPreventionDuration { indefinitely, minutes5, minutes10, minutes15, minutes30, hour1, hours2, hours5 };

template <>
struct RawValues<SleepPreventionDuration> {
    static constexpr std::array<std::pair<SleepPreventionDuration, std::string_view>, 8> table{{
        {SleepPreventionDuration::indefinitely, "indefinitely"},
        {SleepPreventionDuration::minutes5, "5min"},
        {SleepPreventionDuration::minutes10, "10min"},
        {SleepPreventionDuration::minutes15, "15min"},
        {SleepPreventionDuration::minutes30, "30min"},
        {SleepPreventionDuration::hour1, "1hour"},
        {SleepPreventionDuration::hours2, "2hours"},
        {SleepPreventionDuration::hours5, "5hours"},
    }};
};

// Seconds sleep stays prevented once started; none for `indefinitely`.
std::optional<double> seconds(SleepPreventionDuration duration);
// The label in the interface language; empty for a value outside the cases.
std::string displayName(SleepPreventionDuration duration);

}  // namespace lumenvale
