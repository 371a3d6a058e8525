#pragma once

#include "Platform/Fingerprint/OwnerPrompt.h"

namespace lumenvale {

// The dialog of the device-owner check: asks for the account password (or shows the authentication
// stack's messages) without blocking the event loop.
void showOwnerPrompt(const OwnerPrompt& prompt, std::function<void(std::optional<std::string>)> answer);

}  // namespace lumenvale
