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
        enum class Kind {
            failed,
            notAvailable,
            userCancel,
            userFallback,
            biometryNotEnrolled,
            biometryLockout,
            timedOut
        };
        Kind kind = Kind::failed;
        std::string message;  // the service's own message, for `failed`

        std::string description() const;
        bool operator==(const AuthError&) const = default;
    };
    enum class BiometryType { none, touchID, faceID };  // a fingerprint reader counts as `touchID`
    // Told of each finger the reader rejects, on the main thread, as the reader reports it: a rejection
    // counts even when the request is given up before its answer.
    using RejectionHandler = std::function<void()>;

    // Verifies until a finger matches (true), the reader fails, the time runs out or the task is cancelled;
    // a rejected finger does not end it.
    std::function<Task<Result<bool, AuthError>>(std::string reason, RejectionHandler onRejection)>
        authenticate;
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
