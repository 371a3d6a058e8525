/*
 * Gives each authentication error its message and builds a test client in which every call reports
 * itself unimplemented and biometrics appear absent.
 */
#include "Clients/LocalAuthClient.h"

#include "Clients/Unimplemented.h"

namespace lumenvale {

// Only failed shows the service's own message, which may be empty; every other kind has fixed text
// that points the user to a next step.
std::string LocalAuthClient::AuthError::description() const {
    switch (kind) {
        case Kind::failed:
            return message;
        case Kind::notAvailable:
            return "Biometric authentication is not available on this device.";
        case Kind::userCancel:
            return "Authentication was cancelled.";
        case Kind::userFallback:
            return "User chose to enter password.";
        case Kind::biometryNotEnrolled:
            return "No fingerprint enrolled. Please enrol a finger in your desktop's user settings or with "
                   "fprintd-enroll.";
        case Kind::biometryLockout:
            return "Biometric authentication is locked. Please try again later.";
        case Kind::timedOut:
            return "The fingerprint reader timed out. Please try again or use your PIN.";
    }
    // Empty only for a kind outside the enumerators.
    return {};
}

LocalAuthClient LocalAuthClient::testValue() {
    using AuthResult = Result<bool, AuthError>;
    LocalAuthClient client;
    // The rejection handler is ignored, so tests never see a rejection reported.
    client.authenticate = [](std::string reason, RejectionHandler) -> Task<AuthResult> {
        reportUnimplemented("LocalAuthClient.authenticate", "reason=" + reason);
        // Fails with notAvailable and an empty message rather than answering false, so callers
        // take their no-biometrics path.
        co_return AuthResult::failure(AuthError{AuthError::Kind::notAvailable, {}});
    };
    client.authenticateForSetup = [](std::string reason) -> Task<AuthResult> {
        reportUnimplemented("LocalAuthClient.authenticateForSetup", "reason=" + reason);
        co_return AuthResult::failure(AuthError{AuthError::Kind::notAvailable, {}});
    };
    client.isAvailable = [] {
        reportUnimplemented("LocalAuthClient.isAvailable");
        return false;
    };
    client.biometryType = [] {
        reportUnimplemented("LocalAuthClient.biometryType");
        return BiometryType::none;
    };
    return client;
}

}  // namespace lumenvale
