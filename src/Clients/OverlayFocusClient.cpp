/*
 * Builds the test overlay-focus client: every operation reports itself unimplemented, the
 * application never counts as active, and beginBiometricAuth hands out token 0.
 */
#include "Clients/OverlayFocusClient.h"

#include <string>

#include "Clients/Unimplemented.h"

namespace lumenvale {

OverlayFocusClient OverlayFocusClient::testValue() {
    OverlayFocusClient client;
    client.activateApplication = [] {
        reportUnimplemented("OverlayFocusClient.activateApplication");
    };
    client.isApplicationActive = [] {
        reportUnimplemented("OverlayFocusClient.isApplicationActive");
        return false;
    };
    client.restoreFocus = [] {
        reportUnimplemented("OverlayFocusClient.restoreFocus");
    };
    client.beginBiometricAuth = [] {
        reportUnimplemented("OverlayFocusClient.beginBiometricAuth");
        return std::int64_t{0};
    };
    client.endBiometricAuth = [](std::int64_t token) {
        // The report includes the token, so a test can tell which begin an end belongs to; from
        // the test begin it is always 0.
        reportUnimplemented("OverlayFocusClient.endBiometricAuth", "token=" + std::to_string(token));
    };
    return client;
}

}  // namespace lumenvale
