#pragma once

#include <string>
#include <string_view>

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
// The name of the symbol that stands for the method ("number.square.fill", "key.fill", "touchid",
// "hand.draw").
std::string_view symbolName(UnlockMethod method);

}  // namespace lumenvale
