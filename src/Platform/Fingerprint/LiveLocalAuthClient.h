#pragma once

#include <chrono>
#include <string>

#include "Clients/LocalAuthClient.h"
#include "Platform/Fingerprint/OwnerPrompt.h"

namespace lumenvale {

struct LocalAuthOptions {
    // How long `authenticate` waits for a finger.
    std::chrono::milliseconds timeout{25000};
    // Each of fprintd's availability queries; `isAvailable` and `biometryType` block their caller this long
    // at most per query.
    std::chrono::milliseconds queryTimeout{3000};
    // Claim, VerifyStart, VerifyStop and Release, each.
    std::chrono::milliseconds callTimeout{10000};
    // Asks for the account password (or shows the stack's messages) for `authenticateForSetup`. Without
    // one, the device-owner check is not available.
    OwnerPrompter ownerPrompter;
    // PAM service and stack folder of the device-owner check; empty: the system's (see PamOwnerCheck).
    std::string pamService;
    std::string pamConfigDir;
};

// Fingerprint verification over fprintd on the system bus, and the device-owner check through PAM. Every
// call starts afresh: nothing is kept between calls, so an earlier success is never reused. fprintd has no
// lock-out: `authenticate` reports every finger that does not match and keeps verifying, leaving the limit
// to its caller.
// `authenticate` must be awaited on the Qt main thread (it listens for fprintd's signals there).
LocalAuthClient makeLiveLocalAuthClient(LocalAuthOptions options = {});

// Makes makeLiveLocalAuthClient() with `ownerPrompter` the live value of LocalAuthClientKey. Called once at
// start-up, by the layer that can show the password prompt.
void registerLiveLocalAuthClient(OwnerPrompter ownerPrompter);

}  // namespace lumenvale
