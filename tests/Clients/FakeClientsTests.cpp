/*
 * Exercises three test doubles through the client each one hands out: a hotkey fake that calls the
 * registered lock callback on demand, an authentication fake that answers from scripted results,
 * and a launch-at-login fake that can ignore a request. Each test makes the fake with make(),
 * takes client() from it, drives the client, then checks the fake's counters and recorded
 * arguments.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Clients/Fakes/FakeHotkey.h"
#include "Clients/Fakes/FakeLaunchAtLogin.h"
#include "Clients/Fakes/FakeLocalAuth.h"
#include "RunTask.h"

namespace lumenvale {
namespace {

using testing::runToEnd;
using AuthKind = LocalAuthClient::AuthError::Kind;

TEST(FakeHotkey, FiresTheRegisteredCallbackUntilUnregistered) {
    auto fake = FakeHotkey::make();
    auto client = fake->client();
    // With nothing registered, fire() reports false, so a test can tell a delivered hotkey from
    // one with no listener.
    EXPECT_FALSE(fake->fire());

    int locks = 0;
    client.registerLockHotkey([&locks] { ++locks; });
    EXPECT_TRUE(fake->fire());
    EXPECT_TRUE(fake->fire());
    EXPECT_EQ(locks, 2);

    client.unregisterAllHotkeys();
    EXPECT_FALSE(fake->fire());
    EXPECT_EQ(locks, 2);
    EXPECT_EQ(fake->registrations, 1);
    EXPECT_EQ(fake->unregistrations, 1);
}

TEST(FakeHotkey, ACallbackMayUnregisterWhileFiring) {
    auto fake = FakeHotkey::make();
    auto client = fake->client();
    int locks = 0;
    // The callback captures client by reference and unregisters from inside its own call; fire()
    // must still report true and leave nothing registered.
    client.registerLockHotkey([&] {
        ++locks;
        client.unregisterAllHotkeys();
    });
    EXPECT_TRUE(fake->fire());
    EXPECT_FALSE(fake->isRegistered());
    EXPECT_EQ(locks, 1);
}

TEST(FakeLocalAuth, AnswersScriptedResultsInOrderThenSucceeds) {
    auto fake = FakeLocalAuth::make();
    auto client = fake->client();
    // The two once() answers are used in order; the third call, with none left, gets the default
    // success, true, while the always() answer goes to every setup call.
    fake->authenticateResult.once(FakeLocalAuth::failure(AuthKind::userCancel));
    fake->authenticateResult.once(FakeLocalAuth::AuthResult(false));
    fake->authenticateForSetupResult.always(FakeLocalAuth::failure(AuthKind::biometryLockout));

    EXPECT_EQ(runToEnd(client.authenticate("first", {}))->error().kind, AuthKind::userCancel);
    EXPECT_EQ(runToEnd(client.authenticate("second", {})), FakeLocalAuth::AuthResult(false));
    EXPECT_EQ(runToEnd(client.authenticate("third", {})), FakeLocalAuth::AuthResult(true));
    EXPECT_EQ(runToEnd(client.authenticateForSetup("setup"))->error().kind, AuthKind::biometryLockout);
    EXPECT_EQ(runToEnd(client.authenticateForSetup("again"))->error().kind, AuthKind::biometryLockout);

    EXPECT_EQ(fake->authenticateReasons, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(fake->authenticateForSetupReasons, (std::vector<std::string>{"setup", "again"}));
}

TEST(FakeLaunchAtLogin, ARequestThatDoesNotTakeEffectLeavesTheStateDisagreeing) {
    auto fake = FakeLaunchAtLogin::make(false);
    auto client = fake->client();
    // once() makes the next setEnabled be recorded but not applied, so isEnabled stays false until
    // the second request.
    fake->ignoreSetEnabled.once();
    client.setEnabled(true);
    EXPECT_FALSE(client.isEnabled());
    client.setEnabled(true);
    EXPECT_TRUE(client.isEnabled());
    EXPECT_EQ(fake->requests, (std::vector<bool>{true, true}));
}

}  // namespace
}  // namespace lumenvale
