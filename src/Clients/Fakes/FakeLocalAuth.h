#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Clients/Fakes/FakeGate.h"
#include "Clients/Fakes/FakeSwitch.h"
#include "Clients/LocalAuthClient.h"

namespace lumenvale {

// Fingerprint authentication with scripted answers, for feature tests. Unscripted, it acts like a machine
// with an enrolled reader whose owner touches it: available, touchID, and every request succeeds.
// authenticate and authenticateForSetup may be held at their gates; a verification held at its gate can be
// shown wrong fingers. Main thread only.
class FakeLocalAuth : public std::enable_shared_from_this<FakeLocalAuth> {
public:
    using AuthResult = Result<bool, LocalAuthClient::AuthError>;

    static std::shared_ptr<FakeLocalAuth> make() { return std::make_shared<FakeLocalAuth>(); }

    LocalAuthClient client();

    bool available = true;
    LocalAuthClient::BiometryType biometry = LocalAuthClient::BiometryType::touchID;

    // The answers of authenticate and authenticateForSetup; success(true) while unset.
    FakeSwitch<AuthResult> authenticateResult;
    FakeSwitch<AuthResult> authenticateForSetupResult;
    FakeGate authenticateGate;
    FakeGate authenticateForSetupGate;

    // The prompt reasons, one per call.
    std::vector<std::string> authenticateReasons;
    std::vector<std::string> authenticateForSetupReasons;

    // A finger the reader rejects, presented to every verification that is running now: each hears of it
    // at once, as from the reader.
    void rejectFinger();

    static AuthResult failure(LocalAuthClient::AuthError::Kind kind, std::string message = {}) {
        return AuthResult::failure(LocalAuthClient::AuthError{kind, std::move(message)});
    }

private:
    static Task<AuthResult> authenticate(std::shared_ptr<FakeLocalAuth> self, std::string reason,
                                         LocalAuthClient::RejectionHandler onRejection);
    static Task<AuthResult> authenticateForSetup(std::shared_ptr<FakeLocalAuth> self, std::string reason);

    // The rejection handlers of the running verifications; each goes with its call's frame.
    std::vector<std::weak_ptr<LocalAuthClient::RejectionHandler>> verifying_;
};

}  // namespace lumenvale
