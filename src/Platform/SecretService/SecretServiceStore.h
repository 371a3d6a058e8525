#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumenvale {

// Blocking access to our credential items in the Secret Service (libsecret, session bus). An item is
// identified by the attributes service "com.lumenvale.credentials" and account, in a schema of our own, so
// no other program's items ever match. Every call opens its own connection to the service, runs on the
// calling thread and gives up after the time-out. Statuses are those of SecretStatus. Never log a value.
class SecretServiceStore {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{25000};

    struct Read {
        std::int32_t status = 0;
        // The stored bytes, when the status is success and the service returned a secret.
        std::optional<std::string> bytes;
    };

    explicit SecretServiceStore(std::chrono::milliseconds timeout = kDefaultTimeout) : timeout_(timeout) {}

    // Creates or replaces the account's item in the default collection in one call, so a failed store keeps
    // the previous value. Asks the user to unlock the collection when it is locked.
    std::int32_t store(std::string_view account, std::string_view label, std::string_view value) const;

    // The account's secret. Asks the user to unlock a locked item; stays notReadable when it stays locked.
    Read read(std::string_view account) const;

    // success when a readable item exists, asking the user to unlock a locked one as `read` does;
    // notReadable when it stays locked, itemNotFound when there is none. The secret is never loaded.
    std::int32_t lookUp(std::string_view account) const;

    // success when a readable item exists, notReadable when only locked ones do, itemNotFound when none.
    // Never prompts.
    std::int32_t presence(std::string_view account) const;

    // Deletes every item of the account; success when there was none. Asks the user to unlock locked items:
    // an item that stays locked is not deleted and the answer is notReadable.
    std::int32_t remove(std::string_view account) const;

    // The label items of this account get: "Lumenvale PIN", "Lumenvale password", …
    static std::string labelFor(std::string_view account);

private:
    std::chrono::milliseconds timeout_;
};

}  // namespace lumenvale
