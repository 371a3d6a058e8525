#pragma once

#include <cstdint>

#include "Clients/KeychainClient.h"

namespace lumenvale {

// What a credential-store call ended with, as the status numbers KeychainError carries. The Secret Service
// causes behind each:
struct SecretStatus {
    static constexpr std::int32_t success = 0;
    // No item for the account.
    static constexpr std::int32_t itemNotFound = -25300;
    // The item exists but cannot be read now: its collection is locked and stayed locked (the unlock prompt
    // was dismissed or could not be shown), or the service refused access.
    static constexpr std::int32_t notReadable = -25293;
    // Nobody provides org.freedesktop.secrets on the session bus, the bus cannot be reached, or there is no
    // default collection to store into.
    static constexpr std::int32_t serviceUnavailable = KeychainError::serviceUnavailableStatus;
    // The service did not finish within the call's time-out (typically a prompt nobody answered).
    static constexpr std::int32_t timedOut = -25308;
    // Any other error of the service or of the bus.
    static constexpr std::int32_t failed = -2070;
};

}  // namespace lumenvale
