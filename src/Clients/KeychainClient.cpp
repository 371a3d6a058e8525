/*
 * Turns keychain errors into user-facing and log text, builds a test client whose operations
 * report themselves unimplemented and answer as if nothing were stored, and wraps a client so that
 * changes to the PIN or password post a notification. The wrapper replaces only setString and
 * deleteItem. Each checks the key before calling the wrapped function, then either chains the
 * announcing coroutine after the returned task or hands that task back unchanged.
 */
#include "Clients/KeychainClient.h"

#include <utility>

#include "Clients/Unimplemented.h"
#include "Runtime/NotificationCenter.h"
#include "Services/AppNotifications.h"

namespace lumenvale {
namespace {

// Only these two exact keys count as credentials, and the comparison is case-sensitive, so a key
// spelled "PIN" is never announced.
bool isCredential(const std::string& key) {
    return key == "pin" || key == "password";
}

// Awaits the change before posting, and posts whatever the result was, so listeners re-read only
// after the keychain call has ended; the result itself is passed through unchanged.
Task<Result<void, KeychainError>> announced(Task<Result<void, KeychainError>> change,
                                            std::shared_ptr<NotificationCenter> notifications) {
    auto result = co_await std::move(change);
    notifications->post(notifications::credentialsChanged);
    co_return result;
}

}  // namespace

// Store, retrieve and delete failures include the numeric status and invalidData has none;
// storeFailed with -25291 reads "Failed to store in Keychain (status: -25291)".
std::string KeychainError::description() const {
    switch (kind) {
        case Kind::storeFailed:
            return "Failed to store in Keychain (status: " + std::to_string(status) + ")";
        case Kind::retrieveFailed:
            return "Failed to retrieve from Keychain (status: " + std::to_string(status) + ")";
        case Kind::deleteFailed:
            return "Failed to delete from Keychain (status: " + std::to_string(status) + ")";
        case Kind::invalidData:
            return "Invalid data in Keychain";
    }
    // Reached only for a kind value outside the enumerators, which gives an empty string.
    return {};
}

std::string KeychainError::logText() const {
    switch (kind) {
        case Kind::storeFailed:
            return "storeFailed(" + std::to_string(status) + ")";
        case Kind::retrieveFailed:
            return "retrieveFailed(" + std::to_string(status) + ")";
        case Kind::deleteFailed:
            return "deleteFailed(" + std::to_string(status) + ")";
        case Kind::invalidData:
            return "invalidData";
    }
    return {};
}

KeychainClient KeychainClient::testValue() {
    KeychainClient client;
    // The value is a secret: the report names the key only.
    client.setString = [](std::string key, std::string) -> Task<Result<void, KeychainError>> {
        reportUnimplemented("KeychainClient.setString", "key=" + key);
        co_return Result<void, KeychainError>::success();
    };
    client.getString = [](std::string key) -> Task<Result<std::optional<std::string>, KeychainError>> {
        reportUnimplemented("KeychainClient.getString", "key=" + key);
        // An empty optional is a successful answer meaning no item is stored, not an error.
        co_return std::optional<std::string>();
    };
    client.deleteItem = [](std::string key) -> Task<Result<void, KeychainError>> {
        reportUnimplemented("KeychainClient.delete", "key=" + key);
        co_return Result<void, KeychainError>::success();
    };
    client.exists = [](std::string key) -> Task<bool> {
        reportUnimplemented("KeychainClient.exists", "key=" + key);
        co_return false;
    };
    client.isStored = [](std::string key) -> Task<Result<bool, KeychainError>> {
        reportUnimplemented("KeychainClient.isStored", "key=" + key);
        // Answers false as a success, so tests see a keyring that answered and holds nothing.
        co_return false;
    };
    client.existsSync = [](std::string key) {
        reportUnimplemented("KeychainClient.existsSync", "key=" + key);
        return false;
    };
    client.validateAccess = []() -> Task<bool> {
        reportUnimplemented("KeychainClient.validateAccess");
        co_return false;
    };
    client.prefetch = [](std::string key) -> Task<std::optional<std::string>> {
        reportUnimplemented("KeychainClient.prefetch", "key=" + key);
        co_return std::nullopt;
    };
    return client;
}

KeychainClient announcingCredentialChanges(KeychainClient client,
                                           std::shared_ptr<NotificationCenter> notifications) {
    client.setString = [setString = std::move(client.setString), notifications](std::string key,
                                                                                std::string value) {
        // The key is tested here because it is moved into the wrapped call on the next line and
        // may be empty afterwards.
        const bool credential = isCredential(key);
        auto change = setString(std::move(key), std::move(value));
        return credential ? announced(std::move(change), notifications) : std::move(change);
    };
    client.deleteItem = [deleteItem = std::move(client.deleteItem), notifications](std::string key) {
        const bool credential = isCredential(key);
        auto change = deleteItem(std::move(key));
        return credential ? announced(std::move(change), notifications) : std::move(change);
    };
    return client;
}

}  // namespace lumenvale
