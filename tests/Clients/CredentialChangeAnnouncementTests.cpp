/*
 * Tests `announcingCredentialChanges`, which wraps a `KeychainClient` so that saves and deletions
 * post `credentialsChanged` to a notification center. `Announcing` seeds a fake keyring with a PIN
 * and a password, wraps its client, and counts the notifications through an observer. The first
 * test runs each kind of call on a fresh fixture and compares the counts. The second holds the
 * fake's save gate to show that the announcement waits until the save has ended with the new value
 * stored.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Clients/Fakes/FakeKeychain.h"
#include "RunTask.h"
#include "Runtime/NotificationCenter.h"
#include "Services/AppNotifications.h"

namespace lumenvale {
namespace {

using testing::runToEnd;

// Errors for the fake to return once; the codes are only carried along.
const KeychainError storeFailed{KeychainError::Kind::storeFailed, -25299};
const KeychainError deleteFailed{KeychainError::Kind::deleteFailed, -25244};

// A fake keyring behind the announcing client, and the announcements it made.
struct Announcing {
    std::shared_ptr<FakeKeychain> fake = FakeKeychain::make({{"pin", "1234"}, {"password", "old-Horse9"}});
    std::shared_ptr<NotificationCenter> center = NotificationCenter::make();
    KeychainClient client = announcingCredentialChanges(fake->client(), center);
    int announcements = 0;
    // Declared after the counter and the center, so both exist before the observer is added.
    ObserverToken token = center->addObserver(notifications::credentialsChanged, [this] { ++announcements; });
};

TEST(CredentialChangeAnnouncement, EverySaveOrDeletionOfThePINOrThePasswordIsAnnouncedAndNothingElse) {
    const struct {
        const char* name;
        std::function<void(Announcing&)> act;
        int announcements;
    } cases[] = {
        {"a new PIN", [](Announcing& a) { runToEnd(a.client.setString("pin", "5678")); }, 1},
        // A failed save may have removed the old item: what was kept of it is stale either way.
        {"a password that could not be saved",
         [](Announcing& a) {
             // Only the next save fails; the announcement is still expected.
             a.fake->setFailure.once(storeFailed);
             runToEnd(a.client.setString("password", "new-Horse9"));
         },
         1},
        {"the password deleted", [](Announcing& a) { runToEnd(a.client.deleteItem("password")); }, 1},
        {"a deletion that failed",
         [](Announcing& a) {
             a.fake->deleteFailure.once(deleteFailed);
             runToEnd(a.client.deleteItem("pin"));
         },
         1},
        {"the access test's own item",
         [](Announcing& a) {
             // The access test's own item is saved and deleted without any announcement.
             runToEnd(a.client.setString("__lumenvale_keychain_test__", "test_1"));
             runToEnd(a.client.deleteItem("__lumenvale_keychain_test__"));
         },
         0},
        {"reads and checks",
         [](Announcing& a) {
             runToEnd(a.client.getString("pin"));
             runToEnd(a.client.prefetch("password"));
             runToEnd(a.client.exists("pin"));
             a.client.existsSync("password");
             runToEnd(a.client.validateAccess());
         },
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture for each case keeps counts from adding up across cases.
        Announcing announcing;
        c.act(announcing);
        EXPECT_EQ(announcing.announcements, c.announcements);
    }
}

TEST(CredentialChangeAnnouncement, ComesOnceTheSaveHasEndedWithTheNewValueStored) {
    Announcing announcing;
    auto executor = std::make_shared<ManualExecutor>();
    // Holding the gate keeps the fake's save from finishing until it is released.
    announcing.fake->setGate.hold();
    // Whether the new PIN was stored at each announcement (the values themselves are never printed).
    std::vector<bool> storedWhenAnnounced;
    auto token = announcing.center->addObserver(notifications::credentialsChanged, [&] {
        // `at` is safe here because "pin" is seeded; only the comparison is recorded, never the
        // value.
        storedWhenAnnounced.push_back(announcing.fake->items.at("pin") == "5678");
    });

    testing::Running<Result<void, KeychainError>> save(executor, announcing.client.setString("pin", "5678"));
    // Runs the save until it blocks on the held gate.
    executor->runUntilIdle();
    EXPECT_EQ(announcing.announcements, 0) << "announced while the save was still running";

    announcing.fake->setGate.release();
    executor->runUntilIdle();
    ASSERT_TRUE(save.finished());
    EXPECT_TRUE(save.result()->ok());
    // Exactly one announcement, made after the new PIN was in place.
    EXPECT_EQ(storedWhenAnnounced, (std::vector<bool>{true}));
}

}  // namespace
}  // namespace lumenvale
