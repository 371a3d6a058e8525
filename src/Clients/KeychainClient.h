#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Runtime/Result.h"
#include "Runtime/Task.h"

namespace lumenvale {

class NotificationCenter;

struct KeychainError {
    enum class Kind { storeFailed, retrieveFailed, deleteFailed, invalidData };
    // The status of a call that found no keyring service to ask.
    static constexpr std::int32_t serviceUnavailableStatus = -25291;

    Kind kind = Kind::retrieveFailed;
    std::int32_t status = 0;

    bool isServiceUnavailable() const { return status == serviceUnavailableStatus; }
    std::string description() const;
    // As log lines show it: the case name with the status in parentheses ("retrieveFailed(-25293)").
    std::string logText() const;
    bool operator==(const KeychainError&) const = default;
};

// Credentials by account ("pin", "password"). The live value uses the Secret Service; values are secrets
// and never reach a log line.
struct KeychainClient {
    static constexpr const char* service = "com.lumenvale.credentials";

    std::function<Task<Result<void, KeychainError>>(std::string key, std::string value)> setString;
    std::function<Task<Result<std::optional<std::string>, KeychainError>>(std::string key)> getString;
    std::function<Task<Result<void, KeychainError>>(std::string key)> deleteItem;  // "delete"
    std::function<Task<bool>(std::string key)> exists;
    // Whether an item is stored, asked without reading its secret; the error when the keyring could not
    // tell (a locked item that stays locked, no keyring service). Unlike `exists`, it never answers false
    // for a keyring that did not answer.
    std::function<Task<Result<bool, KeychainError>>(std::string key)> isStored;
    std::function<bool(std::string key)> existsSync;
    std::function<Task<bool>()> validateAccess;
    std::function<Task<std::optional<std::string>>(std::string key)> prefetch;

    static KeychainClient testValue();
};

// `client`, with every save and deletion of the PIN or the password announced once it has ended by
// "com.lumenvale.credentialsChanged" on `notifications` (also when it failed: a failed save may have
// removed the old item), so that what the program keeps of the credentials is read again.
KeychainClient announcingCredentialChanges(KeychainClient client,
                                           std::shared_ptr<NotificationCenter> notifications);

struct KeychainClientKey {
    using Value = KeychainClient;
    static Value testValue() { return KeychainClient::testValue(); }
    static const char* name() { return "keychainClient"; }
};

}  // namespace lumenvale
