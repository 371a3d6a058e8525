#pragma once

#include "Clients/KeyboardLayoutClient.h"

namespace lumenvale {

// The keyboard layout in use on the X server the application runs on; without one (another platform, no
// XKB) no key has a symbol and every key keeps its US name.
KeyboardLayoutClient makeLiveKeyboardLayoutClient();

}  // namespace lumenvale
