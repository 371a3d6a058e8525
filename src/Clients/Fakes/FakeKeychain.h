#pragma once

#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Clients/Fakes/FakeGate.h"
#include "Clients/Fakes/FakeSwitch.h"
#include "Clients/KeychainClient.h"

namespace lumenvale {

// An in-memory keychain for feature tests: `deps.set<KeychainClientKey>(fake->client())`. Every operation
// completes at once (prefetch, getString, isStored, exists and setString may be held at their gates). Main
// thread only.
class FakeKeychain : public std::enable_shared_from_this<FakeKeychain> {
public:
    enum class Operation {
        setString,
        getString,
        deleteItem,
        exists,
        existsSync,
        validateAccess,
        prefetch,
        isStored
    };

    // One call, by key. Values are never recorded: what was saved is in `items`.
    struct Call {
        Operation operation;
        std::string key;  // empty for validateAccess
        bool operator==(const Call&) const = default;
        friend std::ostream& operator<<(std::ostream& out, const Call& call);
    };

    static std::shared_ptr<FakeKeychain> make(std::map<std::string, std::string> items = {});

    KeychainClient client();

    std::map<std::string, std::string> items;  // stored values by key ("pin", "password")

    FakeSwitch<KeychainError> setFailure;       // setString fails and stores nothing
    FakeSwitch<KeychainError> getFailure;       // getString fails
    FakeSwitch<KeychainError> isStoredFailure;  // isStored cannot tell
    FakeSwitch<KeychainError> deleteFailure;    // delete fails and removes nothing
    FakeSwitch<> validateFailure;               // validateAccess answers false
    FakeSwitch<> getAbsent;                     // getString answers none although an item is stored
    FakeSwitch<> prefetchAbsent;                // prefetch answers none although an item is stored
    FakeSwitch<> existsAbsent;                  // exists and existsSync answer false although stored
    FakeGate prefetchGate;
    FakeGate getGate;       // held reads answer once released
    FakeGate isStoredGate;  // held existence questions answer once released
    FakeGate existsGate;    // held presence questions (exists) answer once released
    FakeGate setGate;       // held saves store and answer once released

    std::vector<Call> calls;

    std::vector<Call> callsOf(Operation operation) const;

private:
    static Task<Result<void, KeychainError>> setString(std::shared_ptr<FakeKeychain> self, std::string key,
                                                       std::string value);
    static Task<Result<std::optional<std::string>, KeychainError>> getString(
        std::shared_ptr<FakeKeychain> self, std::string key);
    static Task<Result<void, KeychainError>> deleteItem(std::shared_ptr<FakeKeychain> self, std::string key);
    static Task<bool> exists(std::shared_ptr<FakeKeychain> self, std::string key);
    static Task<Result<bool, KeychainError>> isStored(std::shared_ptr<FakeKeychain> self, std::string key);
    static Task<bool> validateAccess(std::shared_ptr<FakeKeychain> self);
    static Task<std::optional<std::string>> prefetch(std::shared_ptr<FakeKeychain> self, std::string key);

    bool isPresent(Operation operation, const std::string& key);
};

}  // namespace lumenvale
