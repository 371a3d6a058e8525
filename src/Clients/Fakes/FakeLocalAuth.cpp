#include "Clients/Fakes/FakeLocalAuth.h"

namespace lumenvale {

LocalAuthClient FakeLocalAuth::client() {
    auto self = shared_from_this();
    LocalAuthClient client;
    client.authenticate = [self](std::string reason) {
        return authenticate(self, std::move(reason));
    };
    client.authenticateForSetup = [self](std::string reason) {
        return authenticateForSetup(self, std::move(reason));
    };
    client.isAvailable = [self] {
        return self->available;
    };
    client.biometryType = [self] {
        return self->biometry;
    };
    return client;
}

Task<FakeLocalAuth::AuthResult> FakeLocalAuth::authenticate(std::shared_ptr<FakeLocalAuth> self,
                                                            std::string reason) {
    self->authenticateReasons.push_back(std::move(reason));
    co_await self->authenticateGate.pass();
    co_return self->authenticateResult.take().value_or(AuthResult(true));
}

Task<FakeLocalAuth::AuthResult> FakeLocalAuth::authenticateForSetup(std::shared_ptr<FakeLocalAuth> self,
                                                                    std::string reason) {
    self->authenticateForSetupReasons.push_back(std::move(reason));
    co_await self->authenticateForSetupGate.pass();
    co_return self->authenticateForSetupResult.take().value_or(AuthResult(true));
}

}  // namespace lumenvale
