#pragma once

#include <string>

#include "Models/RawValueEnum.h"

namespace lumenvale {

enum class UnlockMethod { pin, password, touchID, gesture };

template <>
struct RawValues<UnlockMethod> {
    static constexpr std::array<std::pair<UnlockMethod, std::string_view>, 4> table{{
        {UnlockMethod::pin, "pin"},
        {UnlockMethod::password, "password"},
        {UnlockMethod::touchID, "touchID"},
        {UnlockMethod::gesture, "gesture"},
    }};
};

// The label in the selected interface language.
std::string displayName(UnlockMethod method);

}  // namespace lumenvale
