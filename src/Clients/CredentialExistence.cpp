/*
 * Reads the account's stored string and reduces it to three answers: present, absent, or the
 * keychain's error.
 */
#include "Clients/CredentialExistence.h"

#include <utility>

namespace lumenvale {

Task<Result<bool, KeychainError>> credentialExists(KeychainClient keychain, std::string account) {
    auto read = co_await keychain.getString(std::move(account));
    if (!read.ok()) {
        co_return Result<bool, KeychainError>::failure(read.error());
    }
    // A missing value and an empty value both read as false.
    co_return read.value().has_value() && !read.value()->empty();
}

}  // namespace lumenvale
