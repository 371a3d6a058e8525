#pragma once

#include <string_view>

namespace lumenvale {

// How strong a new password looks, from very weak to strong. It only informs the user: what may be saved
// is decided by the credential rules.
enum class PasswordStrength { veryWeak, weak, fair, good, strong };

// One point each for 8 or more characters, 12 or more, both upper- and lower-case letters, a number, and
// an ASCII punctuation mark other than the backslash; capped at strong. Characters are counted as the
// user sees them.
PasswordStrength passwordStrength(std::string_view password);

// The level as a number of filled bars: 0 for very weak … 4 for strong.
int strengthLevel(PasswordStrength strength);

// The localization key of the level's name.
std::string_view strengthKey(PasswordStrength strength);

}  // namespace lumenvale
