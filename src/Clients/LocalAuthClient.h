#pragma once

#include <functional>
#include <string>

#include "Runtime/Result.h"
#include "Runtime/Task.h"

namespace lumenvale {

// Fingerprint unlock and the device-owner check. The live value uses fprintd (and PAM for the owner
// check), with a new session for every call.
struct LocalAuthClient {
    struct AuthError {
        enum class Kind { failed, notAvailable, userCancel, userFallback, biometryNotEnrolled, biometryLockout, timedOut };
        Kind kind = Kind::failed;
        std::string message;  // the service's own message, for `failed`

        std::string description() const;
        bool operator==(const AuthError&) const = default;
    };
    enum class BiometryType { none, touchID, faceID };  // a fingerprint reader counts as `touchID`

    std::function<Task<Result<bool, AuthError>>(std::string reason)> authenticate;
    std::function<Task<Result<bool, AuthError>>(std::string reason)> authenticateForSetup;
    std::function<bool()> isAvailable;
    std::function<BiometryType()> biometryType;

    static LocalAuthClient testValue();
};

struct LocalAuthClientKey {
    using Value = LocalAuthClient;
    static Value testValue() { return LocalAuthClient::testValue(); }
    static const char* name() { return "localAuthClient"; }
};

}  // namespace lumenvale
