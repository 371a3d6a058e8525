#pragma once

#include <memory>

#include "Clients/ScreenClient.h"

namespace lumenvale {

class ScreenManager;

// The ScreenClient that forwards to `manager`, except isSleepPreventionActive, which reads the process-wide
// flag.
ScreenClient makeLiveScreenClient(std::shared_ptr<ScreenManager> manager);

// Registers the live ScreenClient (over ScreenManager::shared(), created when the client is first built).
// Called once at start-up.
void registerLiveScreenClient();

}  // namespace lumenvale
