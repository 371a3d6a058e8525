/*
 * Declares when sleep is prevented and the raw values stored for it. These differ from the
 * enumerator names ("appRunning", "screenLocked"), so stored records must match the table, not the
 * names.
 */
#pragma once

#include <string>

#include "Models/RawValueEnum.h"

namespace lumenvale {

enum class SleepPreventionCondition { whileAppRunning, whileScreenLocked };

template <>
struct RawValues<SleepPreventionCondition> {
    static constexpr std::array<std::pair<SleepPreventionCondition, std::string_view>, 2> table{{
        {SleepPreventionCondition::whileAppRunning, "appRunning"},
        {SleepPreventionCondition::whileScreenLocked, "screenLocked"},
    }};
};

std::string displayName(SleepPreventionCondition condition);

}  // namespace lumenvale
