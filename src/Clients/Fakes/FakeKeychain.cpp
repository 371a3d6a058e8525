/*
 * Keeps keychain items in a map, logs each call and can fail or hide items through switches and
 * gates. The closures forward to static coroutines that take the fake by shared_ptr. isPresent
 * combines the stored item with the absence switch for that operation.
 */
#include "Clients/Fakes/FakeKeychain.h"

#include <algorithm>
#include <iterator>

namespace lumenvale {

std::ostream& operator<<(std::ostream& out, const FakeKeychain::Call& call) {
    // The array is indexed by the enum's numeric value, so it must list the names in Operation's
    // order.
    static constexpr const char* names[] = {"setString",  "getString",      "delete",   "exists",
                                            "existsSync", "validateAccess", "prefetch", "isStored"};
    return out << names[static_cast<int>(call.operation)] << "(" << call.key << ")";
}

std::shared_ptr<FakeKeychain> FakeKeychain::make(std::map<std::string, std::string> items) {
    auto fake = std::make_shared<FakeKeychain>();
    fake->items = std::move(items);
    return fake;
}

KeychainClient FakeKeychain::client() {
    auto self = shared_from_this();
    KeychainClient client;
    // The lambdas only forward: the coroutines take the fake as a parameter, so it lives as long as they run.
    client.setString = [self](std::string key, std::string value) {
        return setString(self, std::move(key), std::move(value));
    };
    client.getString = [self](std::string key) {
        return getString(self, std::move(key));
    };
    client.deleteItem = [self](std::string key) {
        return deleteItem(self, std::move(key));
    };
    client.exists = [self](std::string key) {
        return exists(self, std::move(key));
    };
    client.isStored = [self](std::string key) {
        return isStored(self, std::move(key));
    };
    client.existsSync = [self](std::string key) {
        // existsSync records and answers at once, never waiting at a gate.
        self->calls.push_back({Operation::existsSync, key});
        return self->isPresent(Operation::existsSync, key);
    };
    client.validateAccess = [self] {
        return validateAccess(self);
    };
    client.prefetch = [self](std::string key) {
        return prefetch(self, std::move(key));
    };
    return client;
}

std::vector<FakeKeychain::Call> FakeKeychain::callsOf(Operation operation) const {
    std::vector<Call> found;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(found),
                 [operation](const Call& call) { return call.operation == operation; });
    return found;
}

bool FakeKeychain::isPresent(Operation operation, const std::string& key) {
    const bool stored = items.count(key) > 0;
    switch (operation) {
        case Operation::exists:
        case Operation::existsSync:
            // fires() is asked before the map on each of these calls, whether or not the key is
            // stored.
            return !existsAbsent.fires() && stored;
        case Operation::getString:
            return !getAbsent.fires() && stored;
        case Operation::prefetch:
            return !prefetchAbsent.fires() && stored;
        default:
            // isStored and the remaining operations see only the map.
            return stored;
    }
}

Task<Result<void, KeychainError>> FakeKeychain::setString(std::shared_ptr<FakeKeychain> self, std::string key,
                                                          std::string value) {
    // Recorded before the gate, so a held save already shows in calls while items is unchanged.
    self->calls.push_back({Operation::setString, key});
    co_await self->setGate.pass();
    // The failure is checked after the gate, so a released save can still fail and store nothing.
    if (auto error = self->setFailure.take()) {
        co_return Result<void, KeychainError>::failure(*error);
    }
    self->items[key] = std::move(value);
    co_return Result<void, KeychainError>::success();
}

Task<Result<std::optional<std::string>, KeychainError>> FakeKeychain::getString(
    std::shared_ptr<FakeKeychain> self, std::string key) {
    using Answer = Result<std::optional<std::string>, KeychainError>;
    self->calls.push_back({Operation::getString, key});
    co_await self->getGate.pass();
    if (auto error = self->getFailure.take()) {
        co_return Answer::failure(*error);
    }
    if (!self->isPresent(Operation::getString, key)) {
        // An empty optional becomes a successful answer, which differs from a failure.
        co_return std::optional<std::string>();
    }
    // at() cannot throw here, because isPresent has just found the key with no suspension in
    // between.
    co_return std::optional<std::string>(self->items.at(key));
}

Task<Result<void, KeychainError>> FakeKeychain::deleteItem(std::shared_ptr<FakeKeychain> self,
                                                           std::string key) {
    self->calls.push_back({Operation::deleteItem, key});
    if (auto error = self->deleteFailure.take()) {
        co_return Result<void, KeychainError>::failure(*error);
    }
    self->items.erase(key);  // a missing item counts as deleted
    co_return Result<void, KeychainError>::success();
}

Task<bool> FakeKeychain::exists(std::shared_ptr<FakeKeychain> self, std::string key) {
    self->calls.push_back({Operation::exists, key});
    co_await self->existsGate.pass();
    co_return self->isPresent(Operation::exists, key);
}

Task<Result<bool, KeychainError>> FakeKeychain::isStored(std::shared_ptr<FakeKeychain> self,
                                                         std::string key) {
    self->calls.push_back({Operation::isStored, key});
    co_await self->isStoredGate.pass();
    if (auto error = self->isStoredFailure.take()) {
        co_return Result<bool, KeychainError>::failure(*error);
    }
    co_return self->isPresent(Operation::isStored, key);
}

Task<bool> FakeKeychain::validateAccess(std::shared_ptr<FakeKeychain> self) {
    self->calls.push_back({Operation::validateAccess, {}});
    // The key is left empty, matching the Call rule for validateAccess.
    co_return !self->validateFailure.fires();
}

Task<std::optional<std::string>> FakeKeychain::prefetch(std::shared_ptr<FakeKeychain> self, std::string key) {
    self->calls.push_back({Operation::prefetch, key});
    co_await self->prefetchGate.pass();
    // A stored item hidden by prefetchAbsent answers none, just like a missing one.
    if (!self->isPresent(Operation::prefetch, key)) {
        co_return std::nullopt;
    }
    co_return self->items.at(key);
}

}  // namespace lumenvale
