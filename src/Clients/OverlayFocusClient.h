#pragma once

#include <cstdint>
#include <functional>

namespace lumenvale {

// What a fingerprint request needs of the application and of the lock screen's windows: the application
// made active with the overlay's window focused before the reader is asked, and the request marked as in
// flight so that no overlay window is made again or refocused while it runs. The live value forwards to
// the overlay manager; every operation runs on the main thread.
struct OverlayFocusClient {
    std::function<void()> activateApplication;
    std::function<bool()> isApplicationActive;
    std::function<void()> restoreFocus;
    // Marks a request as in flight; the token must be handed back to `endBiometricAuth`.
    std::function<std::int64_t()> beginBiometricAuth;
    std::function<void(std::int64_t token)> endBiometricAuth;

    static OverlayFocusClient testValue();
};

struct OverlayFocusClientKey {
    using Value = OverlayFocusClient;
    static Value testValue() { return OverlayFocusClient::testValue(); }
    static const char* name() { return "overlayFocusClient"; }
};

}  // namespace lumenvale
