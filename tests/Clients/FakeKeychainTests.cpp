/*
 * Tests the keychain fake, which keeps items in a key-to-value map and records each client call as
 * an operation with its key. Failures and absent answers are scripted per operation: once() queues
 * an answer for the next call and always() sets a standing one used when the queue is empty, until
 * reset(). The helpers get and prefetched turn a finished read into a plain optional value so
 * tests compare values directly.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Clients/Fakes/FakeKeychain.h"
#include "RunTask.h"

namespace lumenvale {
namespace {

using testing::runToEnd;
using Op = FakeKeychain::Operation;
using Call = FakeKeychain::Call;

// Each error pairs a kind with a status code; the tests only compare them for equality with what
// the failed call returns.
const KeychainError storeFailed{KeychainError::Kind::storeFailed, -25299};
const KeychainError retrieveFailed{KeychainError::Kind::retrieveFailed, -25308};
const KeychainError deleteFailed{KeychainError::Kind::deleteFailed, -25244};

// Folds a failed read, an unfinished task and a missing item into nullopt, so tests that need the
// error call getString directly.
std::optional<std::string> get(const KeychainClient& client, const std::string& key) {
    auto result = runToEnd(client.getString(key));
    return result && result->ok() ? result->value() : std::nullopt;
}

// The EXPECT flags a prefetch that never finished instead of letting it pass as nullopt.
std::optional<std::string> prefetched(const KeychainClient& client, const std::string& key) {
    auto result = runToEnd(client.prefetch(key));
    EXPECT_TRUE(result.has_value()) << "prefetch did not finish";
    return result.value_or(std::nullopt);
}

TEST(FakeKeychain, StoresReadsAndDeletesByKey) {
    auto fake = FakeKeychain::make({{"pin", "1234"}});
    auto client = fake->client();

    EXPECT_EQ(get(client, "pin"), "1234");
    EXPECT_EQ(prefetched(client, "pin"), "1234");
    EXPECT_EQ(get(client, "password"), std::nullopt);
    // runToEnd wraps the bool in an optional, so this also fails if the task did not finish.
    EXPECT_EQ(runToEnd(client.exists("password")), false);

    ASSERT_TRUE(runToEnd(client.setString("password", "correct-horse"))->ok());
    // A second save to the same key overwrites the value rather than adding an entry.
    ASSERT_TRUE(runToEnd(client.setString("password", "battery-staple"))->ok());
    EXPECT_EQ(fake->items,
              (std::map<std::string, std::string>{{"pin", "1234"}, {"password", "battery-staple"}}));
    EXPECT_TRUE(client.existsSync("password"));

    ASSERT_TRUE(runToEnd(client.deleteItem("pin"))->ok());
    ASSERT_TRUE(runToEnd(client.deleteItem("pin"))->ok());  // a missing item counts as deleted
    EXPECT_EQ(runToEnd(client.exists("pin")), false);
    EXPECT_EQ(runToEnd(client.validateAccess()), true);

    // Keys only, in order: what was saved is in `items`, never in the record of calls.
    EXPECT_EQ(fake->calls, (std::vector<Call>{{Op::getString, "pin"},
                                              {Op::prefetch, "pin"},
                                              {Op::getString, "password"},
                                              {Op::exists, "password"},
                                              {Op::setString, "password"},
                                              {Op::setString, "password"},
                                              {Op::existsSync, "password"},
                                              {Op::deleteItem, "pin"},
                                              {Op::deleteItem, "pin"},
                                              {Op::exists, "pin"},
                                              {Op::validateAccess, ""}}));
}

TEST(FakeKeychain, FailuresAreUsedOncePerCallThenTheStandingOne) {
    auto fake = FakeKeychain::make({{"pin", "1234"}});
    auto client = fake->client();

    fake->setFailure.once(storeFailed);
    auto failed = runToEnd(client.setString("pin", "5678"));
    ASSERT_TRUE(failed && !failed->ok());
    EXPECT_EQ(failed->error(), storeFailed);
    EXPECT_EQ(fake->items.at("pin"), "1234");  // a failed save stores nothing
    // The once answer is spent and no standing one is set, so this save goes through.
    EXPECT_TRUE(runToEnd(client.setString("pin", "5678"))->ok());
    EXPECT_EQ(fake->items.at("pin"), "5678");

    fake->getFailure.once(retrieveFailed);
    // The queued retrieveFailed is used first, then invalidData on every later read until reset()
    // clears both.
    fake->getFailure.always(KeychainError{KeychainError::Kind::invalidData});
    EXPECT_EQ(runToEnd(client.getString("pin"))->error(), retrieveFailed);
    EXPECT_EQ(runToEnd(client.getString("pin"))->error().kind, KeychainError::Kind::invalidData);
    EXPECT_EQ(runToEnd(client.getString("pin"))->error().kind, KeychainError::Kind::invalidData);
    fake->getFailure.reset();
    EXPECT_EQ(get(client, "pin"), "5678");

    fake->deleteFailure.once(deleteFailed);
    EXPECT_EQ(runToEnd(client.deleteItem("pin"))->error(), deleteFailed);
    // A failed delete keeps the item.
    EXPECT_EQ(fake->items.count("pin"), 1u);

    // once() with no argument makes the next validateAccess answer false; the call after is back
    // to true.
    fake->validateFailure.once();
    EXPECT_EQ(runToEnd(client.validateAccess()), false);
    EXPECT_EQ(runToEnd(client.validateAccess()), true);
}

// A stored item that a read does not find (no access, or a save that did not land).
TEST(FakeKeychain, AbsentAnswersHideAStoredItemFromOneKindOfRead) {
    auto fake = FakeKeychain::make({{"pin", "1234"}, {"password", "hunter22!"}});
    auto client = fake->client();

    // An absent answer belongs to one operation only: the prefetch misses, getString still finds
    // the item, and the next prefetch finds it again.
    fake->prefetchAbsent.once();
    EXPECT_EQ(prefetched(client, "pin"), std::nullopt);
    EXPECT_EQ(get(client, "pin"), "1234");  // getString still finds it
    EXPECT_EQ(prefetched(client, "pin"), "1234");

    fake->getAbsent.once();
    // An absent getString is a success with no value, not an error.
    auto absent = runToEnd(client.getString("password"));
    ASSERT_TRUE(absent && absent->ok());
    EXPECT_FALSE(absent->value().has_value());

    // The standing absent answer covers exists and existsSync alike, while items keeps both
    // entries.
    fake->existsAbsent.always();
    EXPECT_EQ(runToEnd(client.exists("pin")), false);
    EXPECT_FALSE(client.existsSync("pin"));
    EXPECT_EQ(fake->items.size(), 2u);
}

TEST(FakeKeychain, AnEmptyValueIsStoredNotAbsent) {
    auto fake = FakeKeychain::make();
    auto client = fake->client();
    // The empty string is a stored value: get returns an engaged optional holding it, and exists
    // answers true.
    ASSERT_TRUE(runToEnd(client.setString("pin", ""))->ok());
    EXPECT_EQ(get(client, "pin"), std::optional<std::string>(""));
    EXPECT_EQ(runToEnd(client.exists("pin")), true);
}

}  // namespace
}  // namespace lumenvale
