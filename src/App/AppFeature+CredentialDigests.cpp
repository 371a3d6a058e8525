#include <optional>
#include <string>

#include "App/AppFeature.h"
#include "Clients/KeychainClient.h"
#include "Runtime/DependencyValues.h"
#include "Services/Digest.h"
#include "Services/Trace.h"

namespace lumenvale {
namespace {

using Action = AppFeature::Action;

// Characters, not bytes: a UTF-8 continuation byte does not start a character.
std::int64_t characterCount(const std::string& text) {
    std::int64_t count = 0;
    for (unsigned char byte : text) {
        if ((byte & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

}  // namespace

Task<AppFeature::CredentialDigests> AppFeature::readCredentialDigests(KeychainClient keychain) {
    const std::optional<std::string> pin = co_await keychain.prefetch("pin");
    trace("keyring pin read");
    const std::optional<std::string> password = co_await keychain.prefetch("password");
    trace("keyring password read");
    co_return CredentialDigests{
        pin ? std::optional<std::string>(sha256Hex(*pin)) : std::nullopt,
        password ? std::optional<std::string>(sha256Hex(*password)) : std::nullopt,
        pin ? characterCount(*pin) : 4,
    };
}

Effect<Action> AppFeature::on(State& state, const refreshCredentialDigests&) {
    // What was kept may be stale from now on; a newer read replaces one still running.
    state.credentialDigests.reset();
    return Effect<Action>::run([keychain = dependency<KeychainClientKey>()](Send<Action> send) -> Task<> {
               co_await send(_credentialDigestsRead{co_await readCredentialDigests(keychain)});
           })
        .cancellable(CancelID::credentialDigests, true);
}

Effect<Action> AppFeature::on(State& state, const _credentialDigestsRead& action) {
    state.credentialDigests = action.digests;
    return Effect<Action>::none();
}

}  // namespace lumenvale
