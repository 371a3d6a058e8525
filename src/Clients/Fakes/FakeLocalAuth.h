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
// authenticate and authenticateForSetup may be held at their gates. Main thread only.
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

    static AuthResult failure(LocalAuthClient::AuthError::Kind kind, std::string message = {}) {
        return AuthResult::failure(LocalAuthClient::AuthError{kind, std::move(message)});
    }

private:
    static Task<AuthResult> authenticate(std::shared_ptr<FakeLocalAuth> self, std::string reason);
    static Task<AuthResult> authenticateForSetup(std::shared_ptr<FakeLocalAuth> self, std::string reason);
};

}  // namespace lumenvale
