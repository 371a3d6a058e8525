/*
 * Fakes local authentication with scripted results, and lets a test fire the rejection handlers of
 * verifications still running.
 */
#include "Clients/Fakes/FakeLocalAuth.h"

namespace lumenvale {

LocalAuthClient FakeLocalAuth::client() {
    auto self = shared_from_this();
    LocalAuthClient client;
    client.authenticate = [self](std::string reason, LocalAuthClient::RejectionHandler onRejection) {
        return authenticate(self, std::move(reason), std::move(onRejection));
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

void FakeLocalAuth::rejectFinger() {
    // Weak entries die once their authenticate coroutine releases its handler, so rejectFinger
    // reaches only live verifications.
    std::erase_if(verifying_, [](const auto& handler) { return handler.expired(); });
    // A handler may end its own verification (and others): each is held while it runs.
    const auto verifying = verifying_;
    for (const auto& weak : verifying) {
        if (const auto handler = weak.lock(); handler && *handler) {
            (*handler)();
        }
    }
}

Task<FakeLocalAuth::AuthResult> FakeLocalAuth::authenticate(std::shared_ptr<FakeLocalAuth> self,
                                                            std::string reason,
                                                            LocalAuthClient::RejectionHandler onRejection) {
    self->authenticateReasons.push_back(std::move(reason));
    // The coroutine frame owns the handler while verifying_ holds only a weak reference, so the
    // handler lives exactly as long as this verification.
    const auto handler = std::make_shared<LocalAuthClient::RejectionHandler>(std::move(onRejection));
    self->verifying_.push_back(handler);
    co_await self->authenticateGate.pass();
    // With no scripted result, authentication succeeds.
    co_return self->authenticateResult.take().value_or(AuthResult(true));
}

Task<FakeLocalAuth::AuthResult> FakeLocalAuth::authenticateForSetup(std::shared_ptr<FakeLocalAuth> self,
                                                                    std::string reason) {
    self->authenticateForSetupReasons.push_back(std::move(reason));
    co_await self->authenticateForSetupGate.pass();
    // With no scripted result, setup authentication succeeds too. No rejection handler is
    // registered, so rejectFinger never reaches it.
    co_return self->authenticateForSetupResult.take().value_or(AuthResult(true));
}

}  // namespace lumenvale
