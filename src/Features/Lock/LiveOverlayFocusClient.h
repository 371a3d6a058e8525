#pragma once

namespace lumenvale {

// Registers the live OverlayFocusClient: the application's activity and the overlay manager's focus and
// fingerprint mark.
void registerLiveOverlayFocusClient();

}  // namespace lumenvale
