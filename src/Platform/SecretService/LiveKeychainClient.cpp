/*
 * Builds the KeychainClient over one shared SecretServiceStore. Each asynchronous member runs a
 * blocking store call through background() inside a coroutine and turns the store's SecretStatus
 * codes into Result values with KeychainError kinds; existsSync calls the store directly.
 * decodeRead is where read results become text, for both getString and prefetch. runAccessTest
 * writes, reads back and deletes an item on a fixed test account. Registration wraps the client so
 * that credential changes are announced on the notification centre.
 */
#include "Platform/SecretService/LiveKeychainClient.h"

#include <array>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <utility>

#include "Platform/SecretService/SecretStatus.h"
#include "Platform/SecretService/Utf8.h"
#include "Runtime/Background.h"
#include "Runtime/DependencyValues.h"
#include "Runtime/NotificationCenter.h"
#include "Runtime/RuntimeDependencies.h"
#include "Services/FileLog.h"

namespace lumenvale {
namespace {

using Store = std::shared_ptr<const SecretServiceStore>;
using GetResult = Result<std::optional<std::string>, KeychainError>;
using VoidResult = Result<void, KeychainError>;

// This name is also matched in SecretServiceStore::labelFor, which gives it a label of its own.
constexpr const char* kTestAccount = "__lumenvale_keychain_test__";

// A random (version 4) UUID in its usual upper-case textual form.
std::string makeUuid() {
    std::random_device device;
    std::array<unsigned char, 16> bytes{};
    for (auto& byte : bytes) {
        // Each draw supplies one byte, its low eight bits.
        byte = static_cast<unsigned char>(device() & 0xFF);
    }
    // Sets the high nibble of byte 6 to 4 (the version) and the top two bits of byte 8 to binary
    // 10 (the variant).
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    std::string text;
    char hex[3];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 groups of hex digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text += '-';
        }
        std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
        text += hex;
    }
    return text;
}

// The stored bytes as text: none for no item; a refused read is an error and leaves the item alone.
GetResult decodeRead(SecretServiceStore::Read read) {
    switch (read.status) {
        case SecretStatus::success:
            break;
        case SecretStatus::itemNotFound:
            // A missing item is a success holding an empty optional, not an error.
            return std::optional<std::string>();
        default:
            return GetResult::failure({KeychainError::Kind::retrieveFailed, read.status});
    }
    // A success without bytes, or with bytes that are not UTF-8, becomes invalidData with status
    // 0, since the store reported no failure.
    if (!read.bytes || !isValidUtf8(*read.bytes)) {
        return GetResult::failure({KeychainError::Kind::invalidData, 0});
    }
    return std::optional<std::string>(std::move(read.bytes));
}

Task<VoidResult> setString(Store store, std::string key, std::string value) {
    const auto status = co_await background([store, key, value = std::move(value)]() mutable {
        const auto result = store->store(key, SecretServiceStore::labelFor(key), value);
        // Overwrites the lambda's copy of the secret once the store call has returned, whatever
        // its status.
        value.assign(value.size(), '\0');
        return result;
    });
    if (status != SecretStatus::success) {
        co_return VoidResult::failure({KeychainError::Kind::storeFailed, status});
    }
    co_return VoidResult::success();
}

Task<GetResult> getString(Store store, std::string key) {
    co_return decodeRead(co_await background([store, key] { return store->read(key); }));
}

Task<VoidResult> deleteItem(Store store, std::string key) {
    const auto status = co_await background([store, key] { return store->remove(key); });
    // Deleting an absent item succeeds, so a delete can be repeated.
    if (status != SecretStatus::success && status != SecretStatus::itemNotFound) {
        co_return VoidResult::failure({KeychainError::Kind::deleteFailed, status});
    }
    co_return VoidResult::success();
}

Task<bool> exists(Store store, std::string key) {
    // Only success counts. A locked item or any error reads as false, and presence never prompts.
    co_return co_await background([store, key] { return store->presence(key); }) == SecretStatus::success;
}

Task<Result<bool, KeychainError>> isStored(Store store, std::string key) {
    // lookUp may prompt to unlock, so unlike exists, a locked item can still answer true. Any
    // other status becomes retrieveFailed.
    const auto status = co_await background([store, key] { return store->lookUp(key); });
    switch (status) {
        case SecretStatus::success:
            co_return true;
        case SecretStatus::itemNotFound:
            co_return false;
        default:
            co_return Result<bool, KeychainError>::failure({KeychainError::Kind::retrieveFailed, status});
    }
}

Task<std::optional<std::string>> prefetch(Store store, std::string key) {
    auto result = decodeRead(co_await background([store, key] { return store->read(key); }));
    // Any error, including invalidData, becomes no value.
    if (!result.ok()) {
        co_return std::nullopt;
    }
    co_return std::move(result.value());
}

// Write, read back and delete a throw-away item; all of it on one background thread.
bool runAccessTest(const SecretServiceStore& store) {
    const std::string value = "test_" + makeUuid();
    // Clears a leftover item from an earlier run; the status is ignored because there may be
    // nothing to remove.
    store.remove(kTestAccount);
    if (const auto status = store.store(kTestAccount, SecretServiceStore::labelFor(kTestAccount), value);
        status != SecretStatus::success) {
        fileLog("Keychain validation FAILED: write error " + std::to_string(status), FileLogLevel::error);
        return false;
    }
    const auto read = store.read(kTestAccount);
    // The value holds a fresh UUID, so a match shows that this very write reached the store.
    if (read.status == SecretStatus::success && read.bytes && isValidUtf8(*read.bytes) &&
        *read.bytes == value) {
        if (const auto status = store.remove(kTestAccount); status != SecretStatus::success) {
            fileLog("Keychain validation FAILED: delete error " + std::to_string(status),
                    FileLogLevel::error);
            return false;
        }
        return true;
    }
    fileLog("Keychain validation FAILED: read error " + std::to_string(read.status), FileLogLevel::error);
    // Cleans up on the way out; the result stays false whatever remove returns.
    store.remove(kTestAccount);
    return false;
}

Task<bool> validateAccess(Store store) {
    co_return co_await background([store] { return runAccessTest(*store); });
}

}  // namespace

KeychainClient makeLiveKeychainClient(std::chrono::milliseconds timeout) {
    // The lambdas only forward: each coroutine takes what it needs as parameters, so a copy of the client
    // may go away while a call is running.
    auto store = std::make_shared<const SecretServiceStore>(timeout);
    // Every member shares the same store, and so the same timeout.
    KeychainClient client;
    client.setString = [store](std::string key, std::string value) {
        return setString(store, std::move(key), std::move(value));
    };
    client.getString = [store](std::string key) {
        return getString(store, std::move(key));
    };
    client.deleteItem = [store](std::string key) {
        return deleteItem(store, std::move(key));
    };
    client.exists = [store](std::string key) {
        return exists(store, std::move(key));
    };
    client.isStored = [store](std::string key) {
        return isStored(store, std::move(key));
    };
    // Runs the search on the caller's thread and may block it for up to the timeout.
    client.existsSync = [store](std::string key) {
        return store->presence(key) == SecretStatus::success;
    };
    client.validateAccess = [store] {
        return validateAccess(store);
    };
    client.prefetch = [store](std::string key) {
        return prefetch(store, std::move(key));
    };
    return client;
}

void registerLiveKeychainClient() {
    DependencyValues::registerLiveValue<KeychainClientKey>([] {
        // What the root keeps of the credentials is read again after every change made through the program.
        std::shared_ptr<NotificationCenter> notifications =
            DependencyValues(DependencyContext::live).get<NotificationCenterKey>();
        return announcingCredentialChanges(makeLiveKeychainClient(), std::move(notifications));
    });
}

}  // namespace lumenvale
