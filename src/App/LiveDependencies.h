#pragma once

#include <memory>

#include "Runtime/MainExecutor.h"

namespace lumenvale {

// Registers the live value of every dependency: the runtime's own, the user defaults, and the clients over
// the keyring, fprintd, the autostart entry, logind and X11, and the video reverser. Called once at start-up,
// on the GUI thread, before the first store is made.
void registerLiveDependencies(const std::shared_ptr<MainExecutor>& executor);

}  // namespace lumenvale
