#pragma once

#include "Clients/EventTapClient.h"
#include "Clients/HotkeyClient.h"
#include "Clients/InputCaptureClient.h"

namespace lumenvale {

class CarbonHotkeyManager;
class EventTapManager;

EventTapClient liveEventTapClient(EventTapManager& manager);
HotkeyClient liveHotkeyClient(CarbonHotkeyManager& manager);
InputCaptureClient liveInputCaptureClient();

// Registers the live EventTapClient, HotkeyClient and InputCaptureClient (over the shared managers, which
// are created when a live value is first read).
void registerLiveInputClients();

}  // namespace lumenvale
