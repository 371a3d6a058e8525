/*
 * Tests how AppFeature's kept credential digests work with the keyring during a lock and on
 * refresh. When the kept digests allow the lock, the lock caches them and makes no keyring call.
 * When they would refuse it, the lock prefetches the keyring instead. A refresh clears the kept
 * digests at once and stores what its read returns, and a newer refresh replaces an older read.
 * Printing the state or the read never shows digest text.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "App/AppFeatureTestSupport.h"
#include "Services/Digest.h"
#include "support/LogCapture.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;
using State = AppFeature::State;
using Digests = AppFeature::CredentialDigests;
using testing::AppFeatureFakes;
using testing::kShow;
using testing::LogCapture;
using testing::makeAppTestStore;
using testing::PostedNotifications;
using testing::readyToLock;
using Operation = FakeKeychain::Operation;

// A PIN digest, a password digest and a PIN length of 6, which matches the six-digit PIN.
const Digests kKept{sha256Hex("123456"), sha256Hex("correct-Horse9"), 6};

TEST(AppFeatureCredentialDigests, ALockWithDigestsKeptReadsNoKeyringAndKeepsItsOrderOfSteps) {
    LogCapture logs;
    // An empty keyring: whatever the lock caches can only come from what was kept.
    auto app = makeAppTestStore({.state = [](State& s) {
        readyToLock(s);
        s.settings.unlockMethod = UnlockMethod::password;
        s.credentialDigests = kKept;
    }});
    // Only kShow postings are recorded, for the overlay timing helper below.
    PostedNotifications notifications(*app->notifications(), {kShow});

    app->send(AppFeature::lockRequested{}, [](State& s) {
        s.isLocking = true;
        s.lockID = 1;
    });
    // The cached values are exactly the kept ones, length 6 included. The keyring is empty, so
    // they could have come from nowhere else.
    app->receive(AppFeature::credentialsCached{kKept.pinHash, kKept.passwordHash, kKept.pinLength},
                 testing::cachedDigests(app, [](State& s) {
                     s.cachedPINHash = kKept.pinHash;
                     s.cachedPasswordHash = kKept.passwordHash;
                     s.cachedPINLength = 6;
                 }));
    testing::expectOverlayThenBlockingOnTime(app, notifications);
    app->receive(AppFeature::_lockCompleted{{}, 1}, [&](State& s) {
        s.isLocking = false;
        s.isLocked = true;
        s.lockStartTime = *app.fakes.now;
    });

    // The fake keyring records every prefetch and read, and its list stays empty.
    EXPECT_TRUE(app.fakes.keychain->calls.empty());
    EXPECT_EQ(app->state().credentialDigests, kKept) << "the digests stay kept for the next lock";
    EXPECT_TRUE(logs.lines().empty()) << logs;
}

// Digests kept when the keyring could not be read, or before a change made elsewhere, must not refuse a
// lock that the keyring as it is now allows.
TEST(AppFeatureCredentialDigests, KeptDigestsThatWouldRefuseTheLockLeaveTheDecisionToTheKeyring) {
    // Each case keeps digests that would refuse a lock under its unlock method: a PIN method with
    // no PIN digest, a password method whose digest is that of an empty password, and a gesture
    // method with no PIN digest.
    const struct {
        const char* name;
        UnlockMethod method;
        Digests kept;
    } cases[] = {
        {"no PIN kept", UnlockMethod::pin, {std::nullopt, kKept.passwordHash, 4}},
        {"an empty password kept", UnlockMethod::password, {kKept.pinHash, sha256Hex(""), 6}},
        {"a gesture lock without a PIN kept", UnlockMethod::gesture, {std::nullopt, std::nullopt, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto app =
            makeAppTestStore({.fakes =
                                  [](AppFeatureFakes& f) {
                                      // The keyring itself holds a usable PIN and password, so the
                                      // lock can go ahead once it reads them.
                                      f.keychain->items = {{"pin", "2468"}, {"password", "Tr0ub4dor&3"}};
                                  },
                              .state =
                                  [&](State& s) {
                                      readyToLock(s);
                                      s.settings.unlockMethod = c.method;
                                      s.credentialDigests = c.kept;
                                  }});
        app->send(AppFeature::lockRequested{}, [](State& s) {
            s.isLocking = true;
            s.lockID = 1;
        });
        // The cached length is 4, the length of "2468" from the keyring, not the kept length of
        // each case.
        app->receive(AppFeature::credentialsCached{sha256Hex("2468"), sha256Hex("Tr0ub4dor&3"), 4},
                     testing::cachedDigests(app, [](State& s) {
                         s.cachedPINHash = sha256Hex("2468");
                         s.cachedPasswordHash = sha256Hex("Tr0ub4dor&3");
                     }));
        // Both items are prefetched, the PIN first, which shows that the kept digests were set
        // aside.
        EXPECT_EQ(app.fakes.keychain->calls,
                  (std::vector<FakeKeychain::Call>{{Operation::prefetch, "pin"},
                                                   {Operation::prefetch, "password"}}));
        // Advancing the clock lets the lock's timed steps run, so that its completion arrives.
        app->advance(150ms);
        app->receive(AppFeature::_lockCompleted{{}, 1}, [&](State& s) {
            s.isLocking = false;
            s.isLocked = true;
            s.lockStartTime = *app.fakes.now;
        });
    }
}

TEST(AppFeatureCredentialDigests, ARefreshForgetsWhatWasKeptAtOnceAndKeepsWhatTheKeyringHoldsOnceRead) {
    auto app = makeAppTestStore({.fakes =
                                     [](AppFeatureFakes& f) {
                                         f.keychain->items = {{"pin", "97531"}};
                                     },
                                 .state =
                                     [](State& s) {
                                         s.credentialDigests = kKept;
                                     }});
    // Holding the gate keeps the keyring read pending, so the state between the refresh and its
    // result can be checked.
    app.fakes.keychain->prefetchGate.hold();
    // The kept digests are dropped as soon as the refresh is sent, before anything has been read.
    app->send(AppFeature::refreshCredentialDigests{}, [](State& s) { s.credentialDigests = std::nullopt; });
    app->advance(1s);
    app.fakes.keychain->prefetchGate.release();
    // Only a PIN is stored, so the password digest is none and the length is 5, the length of
    // "97531".
    app->receive(AppFeature::_credentialDigestsRead{{sha256Hex("97531"), std::nullopt, 5}}, [](State& s) {
        s.credentialDigests = Digests{sha256Hex("97531"), std::nullopt, 5};
    });
}

// Two changes in quick succession: the read the first one started may end after the second one's, and
// must not leave the older credential behind.
TEST(AppFeatureCredentialDigests, ANewerRefreshReplacesAReadStillRunning) {
    auto app = makeAppTestStore({.fakes = [](AppFeatureFakes& f) {
        f.keychain->items = {{"pin", "1111"}};
    }});
    // The first refresh's read stays held while the PIN changes from "1111" to "2222" and a second
    // refresh is sent.
    app.fakes.keychain->prefetchGate.hold();
    app->send(AppFeature::refreshCredentialDigests{});
    app.fakes.keychain->items["pin"] = "2222";
    app->send(AppFeature::refreshCredentialDigests{});
    app.fakes.keychain->prefetchGate.release();
    // A single result is expected, and it carries the digest of "2222" with length 4; nothing for
    // "1111" is delivered after the release.
    app->receive(AppFeature::_credentialDigestsRead{{sha256Hex("2222"), std::nullopt, 4}}, [](State& s) {
        s.credentialDigests = Digests{sha256Hex("2222"), std::nullopt, 4};
    });
}

TEST(AppFeatureCredentialDigests, NeitherTheReadNorTheStateEverPrintsADigest) {
    State state;
    state.credentialDigests = kKept;
    const std::string printed =
        ::testing::PrintToString(AppFeature::_credentialDigestsRead{kKept}) + ::testing::PrintToString(state);
    // The test searches for a 16-character prefix of each digest, so even a shortened digest in
    // the output fails it.
    for (const std::string& digest : {*kKept.pinHash, *kKept.passwordHash}) {
        EXPECT_EQ(printed.find(digest.substr(0, 16)), std::string::npos);
    }
    // The printed state still shows that digests are set, through this marker.
    EXPECT_NE(printed.find("credentialDigests=<set>"), std::string::npos);
}

}  // namespace
}  // namespace lumenvale
