#pragma once

#include <string>

#include "Clients/KeychainClient.h"
#include "Runtime/Result.h"
#include "Runtime/Task.h"

namespace lumenvale {

// Whether a credential ("pin", "password") is stored, with three answers: true, false, or the error of a
// keyring that could not be read. A read that fails is never "absent": treating it so would let a new
// credential be set without the current one. An empty stored value counts as absent.
Task<Result<bool, KeychainError>> credentialExists(KeychainClient keychain, std::string account);

}  // namespace lumenvale
