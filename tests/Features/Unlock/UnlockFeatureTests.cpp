// The unlock state machine against the in-memory keyring, scripted fingerprint answers and the test clock.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Clients/Fakes/FakeKeychain.h"
#include "Clients/Fakes/FakeLocalAuth.h"
#include "Clients/Fakes/FakeOverlayFocus.h"
#include "Clients/KeychainClient.h"
#include "Clients/LocalAuthClient.h"
#include "Clients/OverlayFocusClient.h"
#include "Features/Unlock/UnlockFeature.h"
#include "Runtime/ObserverToken.h"
#include "Services/AppNotifications.h"
#include "Services/Digest.h"
#include "support/LogCapture.h"
#include "support/TestStore.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using F = UnlockFeature;
using State = F::State;
using Store = testing::TestStore<F>;
using testing::LogCapture;
using Line = LogCapture::Line;
using Call = FakeOverlayFocus::Call;
using Focus = FakeOverlayFocus::Operation;
using AuthKind = LocalAuthClient::AuthError::Kind;

// pinLock() caches the digest of kPIN, so typing it unlocks without a keyring read, and "0000"
// never matches.
const std::string kPIN = "2580";
const std::string kPassword = "correct-Horse9";

// The clients of one machine, shared by every store a test makes.
struct Machine {
    // Each fake is created once per Machine, so every store built from the same Machine shares its
    // gates, scripted answers and recorded calls.
    std::shared_ptr<FakeKeychain> keychain = FakeKeychain::make();
    std::shared_ptr<FakeLocalAuth> localAuth = FakeLocalAuth::make();
    std::shared_ptr<FakeOverlayFocus> focus = FakeOverlayFocus::make();

    // The returned setter holds its own shared pointers to the fakes, so the clients stay alive
    // for as long as a store keeps the function.
    std::function<void(DependencyValues&)> dependencies() const {
        return [keychain = keychain, localAuth = localAuth, focus = focus](DependencyValues& d) {
            d.set<KeychainClientKey>(keychain->client());
            d.set<LocalAuthClientKey>(localAuth->client());
            d.set<OverlayFocusClientKey>(focus->client());
        };
    }
};

// A four-digit PIN lock with the cached digest of kPIN, no password digest and fingerprint unlock
// off; tests that pass a limiter share one attempt count across stores.
State pinLock(std::shared_ptr<UnlockAttemptLimiter> limiter = nullptr) {
    return F::make(UnlockMethod::pin, 4, sha256Hex(kPIN), std::nullopt, false, std::move(limiter));
}

// Counts the posts of "com.lumenvale.unlockVerified" on the store's centre.
struct VerifiedPosts {
    // The lambda captures this, so the object must stay where it was built while the token keeps
    // the observer registered. count is declared before token, so it is initialised before the
    // observer can fire.
    explicit VerifiedPosts(Store& store)
        : token(store.notifications()->addObserver(notifications::unlockVerified, [this] { ++count; })) {}
    int count = 0;
    ObserverToken token;
};

// Types `digits` on the keypad; the last one completes the entry, which the store then checks.
void typeDigits(Store& store, const std::string& digits) {
    // Each digit must append to the entry. After the last digit the store has to send pinSubmitted
    // itself, and receive() checks that it does so without a state change.
    for (char digit : digits) {
        store.send(F::pinDigitEntered{std::string(1, digit)}, [digit](State& s) { s.enteredPIN += digit; });
    }
    store.receive<F::pinSubmitted>();
}

// What the n-th failed attempt of the lock changes: the entry goes, the third shows the hint, the fifth
// starts the cooldown.
Store::Mutation nthFailure(Store& store, std::int64_t n) {
    // Example for n = 5: the entry is cleared, failedAttempts becomes 5, the hint shows (5 >= 3),
    // and the cooldown ends 30 s after the store clock's time when the mutation runs, with 30
    // seconds shown.
    return [&store, n](State& s) {
        s.enteredPIN.clear();
        s.failedAttempts = n;
        s.showHint = n >= 3;
        if (n >= 5) {
            s.cooldownEndTime = store.clock()->now() + 30s;
            s.remainingCooldownSeconds = 30;
        }
    };
}

// One wrong PIN, seen through to its failed attempt, the n-th of the lock.
void failOnce(Store& store, std::int64_t n) {
    // "0000" differs from kPIN, so the check answers with a failure.
    typeDigits(store, "0000");
    store.receive(F::unlockAttempted{false}, nthFailure(store, n));
}

// Five failed attempts sent straight to the store: the cooldown runs.
void reportFiveFailures(Store& store) {
    // Skips the keypad and sends the failures directly, counting 1 to 5, so the fifth starts the
    // cooldown.
    for (std::int64_t n = 1; n <= 5; ++n) {
        store.send(F::unlockAttempted{false}, nthFailure(store, n));
    }
}

TEST(UnlockFeaturePIN, TheFourthDigitSubmitsACorrectPINWhichUnlocksOnce) {
    LogCapture logs;
    Machine machine;
    Store store(pinLock(), {}, machine.dependencies());
    VerifiedPosts verified(store);

    // One digit, then a delete that empties the entry, then a delete on the empty entry, which
    // must change nothing.
    store.send(F::pinDigitEntered{"2"}, [](State& s) { s.enteredPIN = "2"; });
    store.send(F::pinDeleted{}, [](State& s) { s.enteredPIN.clear(); });
    store.send(F::pinDeleted{});
    typeDigits(store, kPIN);
    store.receive(F::unlockAttempted{true}, [](State& s) {
        s.enteredPIN.clear();
        s.isUnlockSuccessful = true;
    });
    // A correct entry posts the verified notification exactly once.
    EXPECT_EQ(verified.count, 1);
    // A successful unlock writes no log line.
    EXPECT_TRUE(logs.lines().empty()) << logs;
}

// With no cached digest the entry is checked against the keyring, whose read is held. The fifth
// digit arrives while that check is pending.
TEST(UnlockFeaturePIN, AFifthDigitBeforeTheAnswerIsIgnoredAndTheEntryStaysUntilTheAnswer) {
    Machine machine;
    machine.keychain->items["pin"] = kPIN;
    machine.keychain->getGate.hold();
    Store store(F::make(UnlockMethod::pin, 4, std::nullopt, std::nullopt), {}, machine.dependencies());

    typeDigits(store, kPIN);
    // Sent without a mutation: the digit is ignored, and the four digits under check stay until
    // the answer clears them.
    store.send(F::pinDigitEntered{"9"});
    machine.keychain->getGate.release();
    store.receive(F::unlockAttempted{true}, [](State& s) {
        s.enteredPIN.clear();
        s.isUnlockSuccessful = true;
    });
}

// With length 6, five digits submit nothing; the sixth, typed through typeDigits, triggers the
// submit.
TEST(UnlockFeaturePIN, SixDigitsCompleteASixDigitPIN) {
    Machine machine;
    Store store(F::make(UnlockMethod::pin, 6, sha256Hex("135790"), std::nullopt), {}, machine.dependencies());
    for (char digit : std::string("13579")) {
        store.send(F::pinDigitEntered{std::string(1, digit)}, [digit](State& s) { s.enteredPIN += digit; });
    }
    typeDigits(store, "0");
    store.receive(F::unlockAttempted{true}, [](State& s) {
        s.enteredPIN.clear();
        s.isUnlockSuccessful = true;
    });
}

TEST(UnlockFeatureAttempts, FailuresAreLoggedTheThirdShowsTheHintTheFifthStartsACooldown) {
    LogCapture logs;
    Machine machine;
    Store store(pinLock(), {}, machine.dependencies());
    for (std::int64_t n = 1; n <= 5; ++n) {
        failOnce(store, n);
    }
    // Each failure logs its attempt number at error level.
    EXPECT_EQ(logs.lines(), (std::vector<Line>{{FileLogLevel::error, "Unlock failed - attempt 1"},
                                               {FileLogLevel::error, "Unlock failed - attempt 2"},
                                               {FileLogLevel::error, "Unlock failed - attempt 3"},
                                               {FileLogLevel::error, "Unlock failed - attempt 4"},
                                               {FileLogLevel::error, "Unlock failed - attempt 5"}}));
    // No log line may contain the PIN.
    for (const auto& line : logs.lines()) {
        EXPECT_EQ(line.message.find(kPIN), std::string::npos);
    }
    // The cooldown timer started by the fifth failure is still running when the test ends.
    store.skipInFlightEffects();
}

// Example: the fifth failure ends the cooldown 30 s later. At 0.6 s, 29.4 s remain and the count
// shows 29, so partial seconds are dropped.
TEST(UnlockFeatureAttempts, TheCooldownCountsDownInWholeSecondsAndEndsWithLessThanOneLeft) {
    Machine machine;
    Store store(pinLock(), {}, machine.dependencies());
    for (std::int64_t n = 1; n <= 5; ++n) {
        failOnce(store, n);
    }
    // 29.4 s left.
    store.advance(600ms);
    // A tick sent by hand rounds in the same way as the timer's own ticks.
    store.send(F::cooldownTick{}, [](State& s) { s.remainingCooldownSeconds = 29; });
    // The timer's own ticks, once a second from the fifth failure.
    for (int second = 1; second <= 29; ++second) {
        // The timer ticks at each whole second after the fifth failure: the first tick comes 400
        // ms after the hand-sent tick, and later ticks every second, each taking one off (29 down
        // to 1).
        store.advance(second == 1 ? 400ms : 1s);
        store.receive<F::cooldownTick>([second](State& s) { s.remainingCooldownSeconds = 30 - second; });
    }
    // 0.6 s left: the cooldown is over at this tick; its timer ends and the count starts again.
    store.advance(400ms);
    // At 29.4 s, 0.6 s remain. The count reads 0, the cooldown ends and the failure count, the
    // hint and the end time are cleared.
    store.send(F::cooldownTick{}, [](State& s) { s.remainingCooldownSeconds = 0; });
    store.receive<F::cooldownEnded>([](State& s) {
        s.cooldownEndTime.reset();
        s.failedAttempts = 0;
        s.showHint = false;
    });
    // Five seconds pass with no tick to receive, and the next failure is counted as the first.
    store.advance(5s);
    failOnce(store, 1);
}

// A tick with no cooldown running ends the timer at once, without changing state.
TEST(UnlockFeatureAttempts, ATickWithNoCooldownEndsTheTimer) {
    Machine machine;
    Store store(pinLock(), {}, machine.dependencies());
    store.send(F::cooldownTick{});
    store.receive<F::cooldownEnded>();
}

// A password lock with fingerprint on. The single PIN digit is cleared by the first failure, and
// then the cooldown makes every entry and request a no-op.
TEST(UnlockFeatureAttempts, DuringACooldownEntryAndRequestsChangeNothing) {
    Machine machine;
    State start = pinLock();
    start.unlockMethod = UnlockMethod::password;
    start.cachedPasswordHash = sha256Hex(kPassword);
    start.isTouchIDEnabled = true;
    Store store(start, {}, machine.dependencies());
    store.send(F::pinDigitEntered{"1"}, [](State& s) { s.enteredPIN = "1"; });
    reportFiveFailures(store);
    const F::Action ignored[] = {
        F::pinDigitEntered{"1"},   F::passwordEntered{kPassword}, F::pinSubmitted{}, F::passwordSubmitted{},
        F::touchIDRequested{true}, F::touchIDRequested{false},    F::pinDeleted{},   F::onAppear{}};
    // Each action is sent without a mutation, so none of them may change state, including onAppear
    // and both fingerprint requests.
    for (const auto& action : ignored) {
        store.send(action);
    }
    EXPECT_TRUE(machine.focus->calls.empty()) << "no fingerprint request starts during a cooldown";
    store.skipInFlightEffects();
}

// The keyring read for the typed PIN is held while five failures arrive, so the correct answer
// lands during the cooldown.
TEST(UnlockFeatureAttempts, ALateSuccessDuringACooldownUnlocksWhileTheCooldownRunsOut) {
    Machine machine;
    machine.keychain->items["pin"] = kPIN;
    Store store(F::make(UnlockMethod::pin, 4, std::nullopt, std::nullopt), {}, machine.dependencies());
    machine.keychain->getGate.hold();
    typeDigits(store, kPIN);
    // Four failures elsewhere and one here while the keyring answers slowly.
    reportFiveFailures(store);
    machine.keychain->getGate.release();
    // Success clears the failures and the hint and unlocks, but the cooldown's end time and
    // countdown stay, so the timer keeps ticking.
    store.receive(F::unlockAttempted{true}, [](State& s) {
        s.failedAttempts = 0;
        s.showHint = false;
        s.isUnlockSuccessful = true;
    });
    store.advance(1s);
    store.receive<F::cooldownTick>([](State& s) { s.remainingCooldownSeconds = 29; });
    store.skipInFlightEffects();
}

// Each case pairs a method and a stored value with an entry. Every case logs the fallback warning,
// reads the keyring exactly once, and adds one error line when the check fails.
TEST(UnlockFeatureKeyring, WithoutACachedDigestTheEntryIsComparedWithTheStoredCredential) {
    const struct {
        const char* name;
        UnlockMethod method;
        std::optional<std::string> stored;
        bool readFails;
        std::string entered;
        bool success;
        const char* warning;
    } cases[] = {
        {"stored PIN matches", UnlockMethod::pin, kPIN, false, kPIN, true,
         "No cached PIN hash - falling back to Keychain read"},
        {"no PIN stored", UnlockMethod::pin, std::nullopt, false, kPIN, false,
         "No cached PIN hash - falling back to Keychain read"},
        {"the keyring refuses", UnlockMethod::pin, kPIN, true, kPIN, false,
         "No cached PIN hash - falling back to Keychain read"},
        {"stored password matches", UnlockMethod::password, kPassword, false, kPassword, true,
         "No cached password hash - falling back to Keychain read"},
        {"another password", UnlockMethod::password, kPassword, false, "Correct-horse9", false,
         "No cached password hash - falling back to Keychain read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture logs;
        Machine machine;
        // The keyring account is named after the method; a read that must target it appears in the
        // expected call list below.
        const char* account = c.method == UnlockMethod::pin ? "pin" : "password";
        if (c.stored) {
            machine.keychain->items[account] = *c.stored;
        }
        if (c.readFails) {
            // Every read fails, so even a matching stored PIN counts as a failed attempt.
            machine.keychain->getFailure.always(KeychainError{KeychainError::Kind::retrieveFailed, -25293});
        }
        Store store(F::make(c.method, 4, std::nullopt, std::nullopt), {}, machine.dependencies());
        if (c.method == UnlockMethod::pin) {
            typeDigits(store, c.entered);
        } else {
            store.send(F::passwordEntered{c.entered}, [&](State& s) { s.enteredPassword = c.entered; });
            // Submitting a password empties the entry at once, before the answer arrives.
            store.send(F::passwordSubmitted{}, [](State& s) { s.enteredPassword.clear(); });
        }
        // Clearing the PIN entry changes nothing for the password cases. A failure counts as
        // attempt 1 and, below three, shows no hint.
        store.receive(F::unlockAttempted{c.success}, [&](State& s) {
            s.enteredPIN.clear();
            s.isUnlockSuccessful = c.success;
            s.failedAttempts = c.success ? 0 : 1;
        });
        std::vector<Line> expected{{FileLogLevel::warning, c.warning}};
        if (!c.success) {
            expected.push_back({FileLogLevel::error, "Unlock failed - attempt 1"});
        }
        EXPECT_EQ(logs.lines(), expected);
        EXPECT_EQ(machine.keychain->calls,
                  (std::vector<FakeKeychain::Call>{{FakeKeychain::Operation::getString, account}}));
    }
}

// The card hid with an entry unsubmitted: what was typed goes, and nothing else does.
TEST(UnlockFeatureEntry, AnAbandonedEntryIsDroppedWithoutTouchingTheFailedAttempts) {
    LogCapture logs;
    Machine machine;
    Store store(F::make(UnlockMethod::pin, 4, sha256Hex(kPIN), sha256Hex(kPassword)), {},
                machine.dependencies());
    // Three failures leave the hint showing and failedAttempts at 3 before the entry is abandoned.
    failOnce(store, 1);
    failOnce(store, 2);
    failOnce(store, 3);
    store.send(F::pinDigitEntered{"2"}, [](State& s) { s.enteredPIN = "2"; });
    store.send(F::pinDigitEntered{"5"}, [](State& s) { s.enteredPIN = "25"; });
    store.send(F::passwordEntered{"cor"}, [](State& s) { s.enteredPassword = "cor"; });
    // Abandoning clears both the PIN and the password entry; the second abandon finds nothing to
    // clear.
    store.send(F::entryAbandoned{}, [](State& s) {
        s.enteredPIN.clear();
        s.enteredPassword.clear();
    });
    store.send(F::entryAbandoned{});

    // The next whole PIN is an entry of its own.
    typeDigits(store, kPIN);
    store.receive(F::unlockAttempted{true}, [](State& s) {
        s.enteredPIN.clear();
        s.failedAttempts = 0;
        s.showHint = false;
        s.isUnlockSuccessful = true;
    });
    // Only the three failures are logged; abandoning neither logs nor counts.
    EXPECT_EQ(logs.lines().size(), 3u) << logs;
}

// The keyring read holds the submitted PIN in its check, so the abandon sent meanwhile changes
// nothing and the check still ends in success.
TEST(UnlockFeatureEntry, APINUnderCheckIsNotAbandoned) {
    Machine machine;
    machine.keychain->items["pin"] = kPIN;
    machine.keychain->getGate.hold();
    Store store(F::make(UnlockMethod::pin, 4, std::nullopt, std::nullopt), {}, machine.dependencies());
    typeDigits(store, kPIN);
    store.send(F::entryAbandoned{});
    machine.keychain->getGate.release();
    store.receive(F::unlockAttempted{true}, [](State& s) {
        s.enteredPIN.clear();
        s.isUnlockSuccessful = true;
    });
}

TEST(UnlockFeaturePassword, ASubmitEmptiesTheEntryAtOnceAndAnEmptyPasswordIsAFailedAttempt) {
    Machine machine;
    Store store(F::make(UnlockMethod::password, 4, std::nullopt, sha256Hex(kPassword)), {},
                machine.dependencies());
    // An empty password submits nothing to clear, and it counts as the first failed attempt.
    store.send(F::passwordSubmitted{});
    store.receive(F::unlockAttempted{false}, [](State& s) { s.failedAttempts = 1; });

    store.send(F::passwordEntered{kPassword}, [](State& s) { s.enteredPassword = kPassword; });
    // The entry is cleared at submit. Success then resets the count from 1 to 0.
    store.send(F::passwordSubmitted{}, [](State& s) { s.enteredPassword.clear(); });
    store.receive(F::unlockAttempted{true}, [](State& s) {
        s.failedAttempts = 0;
        s.isUnlockSuccessful = true;
    });
}

TEST(UnlockFeatureTouchIDMessage, TheUnavailableMessageGoesAfterThreeSecondsEvenAfterDismissal) {
    Machine machine;
    Store store(pinLock(), {}, machine.dependencies());
    store.send(F::pinDigitEntered{"4"}, [](State& s) { s.enteredPIN = "4"; });
    // The state stores the message key, not translated text.
    store.send(F::touchIDUnavailable{},
               [](State& s) { s.touchIDErrorMessage = "lockOverlay.touchIDUnavailable"; });
    // Dismissing clears the entry, but the timer that clears the message keeps running.
    store.send(F::dismissed{}, [](State& s) { s.enteredPIN.clear(); });
    // At 2999 ms nothing is due; the final millisecond makes three seconds and the message clears.
    store.advance(2999ms);
    store.advance(1ms);
    store.receive<F::clearTouchIDError>([](State& s) { s.touchIDErrorMessage.reset(); });
}

// ---------------------------------------------------------------------------------------------------------
// The fingerprint request

State fingerprintLock() {
    // A fingerprint lock with no cached digests, so only the reader can unlock it.
    return F::make(UnlockMethod::touchID, 4, std::nullopt, std::nullopt);
}

using AuthResult = FakeLocalAuth::AuthResult;

// Each reader answer maps to one action, or to none for a cancel or a chosen fallback. In every
// case the focus calls take and return mark 1 and then refocus the application.
TEST(UnlockFeatureTouchID, EachAnswerOfTheReaderBecomesItsActionAndTheMarkIsAlwaysHandedBack) {
    const struct {
        const char* name;
        AuthResult answer;
        std::optional<F::Action> sent;
    } cases[] = {
        {"recognised", AuthResult(true), F::unlockAttempted{true}},
        {"not recognised", AuthResult(false), F::unlockAttempted{false}},
        {"reader failed", FakeLocalAuth::failure(AuthKind::failed, "disconnected"),
         F::unlockAttempted{false}},
        {"no reader", FakeLocalAuth::failure(AuthKind::notAvailable), F::touchIDUnavailable{}},
        {"not enrolled", FakeLocalAuth::failure(AuthKind::biometryNotEnrolled), F::touchIDUnavailable{}},
        {"locked out", FakeLocalAuth::failure(AuthKind::biometryLockout), F::touchIDUnavailable{}},
        {"no answer in time", FakeLocalAuth::failure(AuthKind::timedOut), F::touchIDUnavailable{}},
        {"called off", FakeLocalAuth::failure(AuthKind::userCancel), std::nullopt},
        {"fallback chosen", FakeLocalAuth::failure(AuthKind::userFallback), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Machine machine;
        machine.localAuth->authenticateResult.once(c.answer);
        Store store(fingerprintLock(), {}, machine.dependencies());
        VerifiedPosts verified(store);

        // The request marks the lock as authenticating until touchIDCompleted arrives.
        store.send(F::touchIDRequested{false}, [](State& s) { s.isAuthenticating = true; });
        if (c.sent) {
            // Attempt results set success and count one failure when rejected; the unavailable
            // answers set the message key instead.
            if (const auto* attempted = std::get_if<F::unlockAttempted>(&*c.sent)) {
                store.receive(*attempted, [&](State& s) {
                    s.isUnlockSuccessful = attempted->success;
                    s.failedAttempts = attempted->success ? 0 : 1;
                });
            } else {
                store.receive<F::touchIDUnavailable>(
                    [](State& s) { s.touchIDErrorMessage = "lockOverlay.touchIDUnavailable"; });
            }
        }
        store.receive<F::touchIDCompleted>([](State& s) { s.isAuthenticating = false; });
        // The unavailable message schedules its own clearing after three seconds, which is
        // received here so no effect outlives the case.
        if (c.sent && std::holds_alternative<F::touchIDUnavailable>(*c.sent)) {
            store.advance(3s);
            store.receive<F::clearTouchIDError>([](State& s) { s.touchIDErrorMessage.reset(); });
        }
        // The reader is asked with this reason text.
        EXPECT_THAT(machine.localAuth->authenticateReasons, ElementsAre("Unlock Lumenvale"));
        EXPECT_THAT(machine.focus->calls,
                    ElementsAre(Call{Focus::activateApplication}, Call{Focus::restoreFocus},
                                Call{Focus::beginBiometricAuth, 1}, Call{Focus::isApplicationActive},
                                Call{Focus::endBiometricAuth, 1}, Call{Focus::activateApplication},
                                Call{Focus::restoreFocus}));
        // Only a recognised finger posts the verified notification.
        EXPECT_EQ(verified.count, c.sent == F::Action(F::unlockAttempted{true}) ? 1 : 0);
    }
}

// Example: three inactive answers mean four checks, 25 ms apart, so the reader is first asked 75
// ms after the request. In the -1 case the wait stops after 16 checks, at 400 ms.
TEST(UnlockFeatureTouchID, AnInactiveApplicationIsWaitedForSixteenTimesTwentyFiveMilliseconds) {
    const struct {
        int inactiveAnswers;
        Duration wait;
        std::size_t checks;
    } cases[] = {{0, 0ms, 1}, {3, 75ms, 4}, {-1, 400ms, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inactiveAnswers);
        Machine machine;
        machine.focus->inactiveAnswers = c.inactiveAnswers;
        Store store(fingerprintLock(), {}, machine.dependencies());
        store.send(F::touchIDRequested{false}, [](State& s) { s.isAuthenticating = true; });
        if (c.wait > 0ms) {
            // One millisecond before the wait ends, the reader must not have been asked yet.
            store.advance(c.wait - 1ms);
            EXPECT_TRUE(machine.localAuth->authenticateReasons.empty());
            store.advance(1ms);
        }
        store.receive(F::unlockAttempted{true}, [](State& s) { s.isUnlockSuccessful = true; });
        store.receive<F::touchIDCompleted>([](State& s) { s.isAuthenticating = false; });
        EXPECT_EQ(machine.focus->callsOf(Focus::isApplicationActive).size(), c.checks);
    }
}

// With the reader held, a second unforced request is ignored while the first runs; only a forced
// one replaces it.
TEST(UnlockFeatureTouchID, AForcedRequestReplacesTheRunningOneWhichHandsItsMarkBack) {
    Machine machine;
    machine.localAuth->authenticateGate.hold();
    Store store(fingerprintLock(), {}, machine.dependencies());
    store.send(F::touchIDRequested{false}, [](State& s) { s.isAuthenticating = true; });
    store.send(F::touchIDRequested{false});
    ASSERT_EQ(machine.localAuth->authenticateGate.waitingCount(), 1u);

    // The forced request ends the first, which hands mark 1 back and refocuses, and then starts
    // mark 2. One request is still waiting.
    store.send(F::touchIDRequested{true});
    EXPECT_EQ(machine.localAuth->authenticateGate.waitingCount(), 1u) << "the first request ended";
    machine.localAuth->authenticateResult.once(AuthResult(false));
    machine.localAuth->authenticateGate.release();
    // Only the replacing request reports a result, so there is a single attempt and a single
    // completion.
    store.receive(F::unlockAttempted{false}, [](State& s) { s.failedAttempts = 1; });
    store.receive<F::touchIDCompleted>([](State& s) { s.isAuthenticating = false; });
    EXPECT_THAT(machine.focus->calls,
                ElementsAre(Call{Focus::activateApplication}, Call{Focus::restoreFocus},
                            Call{Focus::beginBiometricAuth, 1}, Call{Focus::isApplicationActive},
                            Call{Focus::endBiometricAuth, 1}, Call{Focus::activateApplication},
                            Call{Focus::restoreFocus}, Call{Focus::beginBiometricAuth, 2},
                            Call{Focus::isApplicationActive}, Call{Focus::endBiometricAuth, 2},
                            Call{Focus::activateApplication}, Call{Focus::restoreFocus}));
    EXPECT_FALSE(machine.focus->inFlight);
}

// Dismissing the lock and destroying its store both end a held request: mark 1 is handed back with
// no refocusing afterwards.
TEST(UnlockFeatureTouchID, ADismissedOrDroppedRequestHandsItsMarkBackWithoutRefocusing) {
    for (const bool dropStore : {false, true}) {
        SCOPED_TRACE(dropStore ? "store dropped" : "dismissed");
        Machine machine;
        machine.localAuth->authenticateGate.hold();
        auto store = std::make_unique<Store>(fingerprintLock(), F{}, machine.dependencies());
        store->send(F::touchIDRequested{false}, [](State& s) { s.isAuthenticating = true; });
        ASSERT_TRUE(machine.focus->inFlight);
        if (dropStore) {
            // Destroying the store must end the request by itself, so its effects are skipped
            // rather than received.
            store->skipInFlightEffects();
            store.reset();
        } else {
            store->send(F::dismissed{}, [](State& s) { s.isAuthenticating = false; });
        }
        EXPECT_FALSE(machine.focus->inFlight);
        EXPECT_THAT(machine.focus->calls,
                    ElementsAre(Call{Focus::activateApplication}, Call{Focus::restoreFocus},
                                Call{Focus::beginBiometricAuth, 1}, Call{Focus::isApplicationActive},
                                Call{Focus::endBiometricAuth, 1}));
    }
}

// A finger the reader rejects while a request is held open: one more failed attempt of the lock, reported
// before anything else can happen to the request.
void rejectFinger(Store& store, Machine& machine, std::int64_t n) {
    // The fake rejects a finger while the request stays open. The failure is counted at once, and
    // at the fifth the cooldown also clears the authenticating flag.
    machine.localAuth->rejectFinger();
    store.receive(F::unlockAttempted{false}, [&store, n](State& s) {
        nthFailure(store, n)(s);
        if (n >= 5) {
            s.isAuthenticating = false;  // the cooldown ends the request
        }
    });
}

// Two wrong fingers, then the button, which replaces the request: the lock's failures `before` + 1 and + 2.
void twoWrongFingersThenTheButton(Store& store, Machine& machine, std::int64_t before) {
    // Failures before+1 and before+2 come from the running request, and then a forced request
    // replaces it.
    rejectFinger(store, machine, before + 1);
    rejectFinger(store, machine, before + 2);
    store.send(F::touchIDRequested{true});
}

// Fault mended: two wrong fingers and then the button (which replaces the request) were never counted.
TEST(UnlockFeatureTouchID, EveryRejectedFingerCountsAtOnceWhateverBecomesOfTheRequest) {
    LogCapture logs;
    Machine machine;
    machine.localAuth->authenticateGate.hold();
    Store store(fingerprintLock(), {}, machine.dependencies());
    store.send(F::touchIDRequested{false}, [](State& s) { s.isAuthenticating = true; });
    twoWrongFingersThenTheButton(store, machine, 0);
    EXPECT_EQ(machine.localAuth->authenticateGate.waitingCount(), 1u) << "the first request ended";
    // The two rejected fingers were counted before the request was replaced.
    EXPECT_EQ(store.state().failedAttempts, 2);

    // The replacing request ends without a verdict, as a time-out does: nothing more is counted.
    machine.localAuth->authenticateResult.once(FakeLocalAuth::failure(AuthKind::timedOut));
    machine.localAuth->authenticateGate.release();
    store.receive<F::touchIDUnavailable>(
        [](State& s) { s.touchIDErrorMessage = "lockOverlay.touchIDUnavailable"; });
    store.receive<F::touchIDCompleted>([](State& s) { s.isAuthenticating = false; });
    store.advance(3s);
    store.receive<F::clearTouchIDError>([](State& s) { s.touchIDErrorMessage.reset(); });
    // Only the two rejections are logged.
    EXPECT_EQ(logs.lines(), (std::vector<Line>{{FileLogLevel::error, "Unlock failed - attempt 1"},
                                               {FileLogLevel::error, "Unlock failed - attempt 2"}}));
}

// fprintd has no lock-out: the fifth wrong finger, over three requests, starts the cooldown, which ends the
// request still verifying and refuses new ones.
TEST(UnlockFeatureTouchID, FiveRejectedFingersAcrossRequestsStartTheCooldownAndStopTheReader) {
    // Example: fingers 1 and 2 on the first request, 3 and 4 on the second, and 5 on the third
    // reach five failures and start the cooldown.
    Machine machine;
    machine.localAuth->authenticateGate.hold();
    Store store(fingerprintLock(), {}, machine.dependencies());
    store.send(F::touchIDRequested{false}, [](State& s) { s.isAuthenticating = true; });
    twoWrongFingersThenTheButton(store, machine, 0);
    twoWrongFingersThenTheButton(store, machine, 2);
    rejectFinger(store, machine, 5);

    EXPECT_EQ(machine.localAuth->authenticateGate.waitingCount(), 0u) << "no verification goes on";
    EXPECT_FALSE(machine.focus->inFlight);
    // Each of the three requests handed its mark back, the last because the cooldown ended it.
    EXPECT_EQ(machine.focus->callsOf(Focus::endBiometricAuth).size(), 3u);
    // During the cooldown neither a forced nor an unforced request asks the reader again, so the
    // reader has still been asked three times.
    store.send(F::touchIDRequested{true});
    store.send(F::touchIDRequested{false});
    EXPECT_EQ(machine.localAuth->authenticateReasons.size(), 3u);
    store.skipInFlightEffects();
}

// Fault mended: a forced request ran whatever the owner's fingerprint switch said.
TEST(UnlockFeatureTouchID, ARequestRunsOnlyForAFingerprintLockOrWithFingerprintUnlockOn) {
    const struct {
        const char* name;
        UnlockMethod method;
        bool enabled;
        bool runs;
    } cases[] = {
        {"fingerprint method", UnlockMethod::touchID, false, true},
        {"PIN with fingerprint on", UnlockMethod::pin, true, true},
        {"PIN with fingerprint off", UnlockMethod::pin, false, false},
        {"password with fingerprint off", UnlockMethod::password, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Machine machine;
        Store store(F::make(c.method, 4, sha256Hex(kPIN), std::nullopt, c.enabled), {},
                    machine.dependencies());
        for (const bool force : {true, false}) {
            if (!c.runs) {
                // Sent without a mutation: the request must not change state or ask the reader.
                store.send(F::touchIDRequested{force});
                continue;
            }
            store.send(F::touchIDRequested{force}, [](State& s) { s.isAuthenticating = true; });
            store.receive(F::unlockAttempted{true}, [](State& s) { s.isUnlockSuccessful = true; });
            store.receive<F::touchIDCompleted>([](State& s) { s.isAuthenticating = false; });
        }
        EXPECT_EQ(machine.localAuth->authenticateReasons.size(), c.runs ? 2u : 0u);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Fault mended: each store kept a count of its own, so a new store (a sheet presented again, the overlay's
// windows made again) started from zero and a four-digit PIN could be tried without end.

TEST(UnlockFeatureSharedAttempts, ANewStoreOfTheLockTakesUpItsFailuresAndHint) {
    Machine machine;
    auto limiter = std::make_shared<UnlockAttemptLimiter>();
    {
        Store first(pinLock(limiter), {}, machine.dependencies());
        for (std::int64_t n = 1; n <= 3; ++n) {
            failOnce(first, n);
        }
    }
    // The first store is gone; the second learns of its three failures on appearing, so its next
    // failure is the fourth.
    Store second(pinLock(limiter), {}, machine.dependencies());
    second.send(F::onAppear{}, [](State& s) {
        s.failedAttempts = 3;
        s.showHint = true;
    });
    failOnce(second, 4);
    second.send(F::pinDigitEntered{"1"}, [](State& s) { s.enteredPIN = "1"; });
    // Another store fails meanwhile: the next action here shows the cooldown it started.
    {
        Store third(pinLock(limiter), {}, machine.dependencies());
        third.send(F::onAppear{}, [](State& s) {
            s.failedAttempts = 4;
            s.showHint = true;
        });
        failOnce(third, 5);
        third.skipInFlightEffects();
    }
    // The second store's next action takes up the cooldown the third store started, and the digit
    // itself is not entered.
    second.send(F::pinDigitEntered{"1"}, [&](State& s) {
        s.failedAttempts = 5;
        s.cooldownEndTime = second.clock()->now() + 30s;
        s.remainingCooldownSeconds = 30;
    });
    second.advance(1s);
    second.receive<F::cooldownTick>([](State& s) { s.remainingCooldownSeconds = 29; });
    second.skipInFlightEffects();
}

// Five failures recorded at 10 s put the cooldown's end at 40 s on the limiter.
TEST(UnlockFeatureSharedAttempts, AStoreMadeDuringACooldownCountsItDownAndTheLockStartsAgainAfterIt) {
    Machine machine;
    auto limiter = std::make_shared<UnlockAttemptLimiter>();
    for (int n = 0; n < 5; ++n) {
        (void)limiter->recordFailure(Instant{} + 10s);
    }
    // Made again 12 s into the cooldown, as after a recreation of the overlay windows.
    Store store(pinLock(limiter), {}, machine.dependencies());
    // After 22 s, the store appears with 18 s left and starts counting down; the digit sent next
    // is ignored.
    store.advance(22s);
    store.send(F::onAppear{}, [](State& s) {
        s.failedAttempts = 5;
        s.showHint = true;
        s.cooldownEndTime = Instant{} + 40s;
        s.remainingCooldownSeconds = 18;
    });
    store.send(F::pinDigitEntered{"1"});
    // Seventeen one-second ticks bring the count from 17 down to 1; the eighteenth reaches 0 and
    // ends the cooldown.
    for (int second = 1; second <= 17; ++second) {
        store.advance(1s);
        store.receive<F::cooldownTick>([second](State& s) { s.remainingCooldownSeconds = 18 - second; });
    }
    store.advance(1s);
    store.receive<F::cooldownTick>([](State& s) { s.remainingCooldownSeconds = 0; });
    store.receive<F::cooldownEnded>([](State& s) {
        s.cooldownEndTime.reset();
        s.failedAttempts = 0;
        s.showHint = false;
    });
    // The limiter returns to its default status, so the next failure counts as the first.
    EXPECT_EQ(limiter->status(store.clock()->now()), UnlockAttemptLimiter::Status{});
    failOnce(store, 1);
}

// Fault mended: five failures in the sheet started the lock's cooldown, but the card's fingerprint request
// went on verifying, and a matching finger unlocked at once.
TEST(UnlockFeatureSharedAttempts, ACooldownStartedByAnotherStoreStopsTheFingerprintRequest) {
    // The card store has fingerprint unlock on and shares its limiter with a sheet store, and its
    // fingerprint request is held open.
    Machine machine;
    machine.localAuth->authenticateGate.hold();
    auto limiter = std::make_shared<UnlockAttemptLimiter>();
    Store card(F::make(UnlockMethod::pin, 4, sha256Hex(kPIN), std::nullopt, true, limiter), {},
               machine.dependencies());
    VerifiedPosts verified(card);
    card.send(F::touchIDRequested{false}, [](State& s) { s.isAuthenticating = true; });
    ASSERT_EQ(machine.localAuth->authenticateGate.waitingCount(), 1u);
    {
        Store sheet(pinLock(limiter), {}, machine.dependencies());
        for (std::int64_t n = 1; n <= 5; ++n) {
            failOnce(sheet, n);
        }
        sheet.skipInFlightEffects();
    }
    // The sheet's fifth failure reaches the card as lockCooldownStarted, which applies the
    // cooldown and ends the running request.
    card.receive<F::lockCooldownStarted>([&](State& s) {
        s.failedAttempts = 5;
        s.showHint = true;
        s.cooldownEndTime = card.clock()->now() + 30s;
        s.remainingCooldownSeconds = 30;
        s.isAuthenticating = false;
    });
    EXPECT_EQ(machine.localAuth->authenticateGate.waitingCount(), 0u) << "no verification goes on";
    EXPECT_FALSE(machine.focus->inFlight);

    // The finger that matches comes too late: nothing is verified any more.
    machine.localAuth->authenticateResult.once(AuthResult(true));
    machine.localAuth->authenticateGate.release();
    card.advance(1s);
    card.receive<F::cooldownTick>([](State& s) { s.remainingCooldownSeconds = 29; });
    EXPECT_EQ(verified.count, 0);
    EXPECT_FALSE(card.state().isUnlockSuccessful);
    card.skipInFlightEffects();
}

// A dismissal leaves the shared count unchanged; only a correct entry, here, or the end of a
// cooldown resets it.
TEST(UnlockFeatureSharedAttempts, OnlyACorrectEntryOrTheEndOfACooldownStartsTheCountAgain) {
    Machine machine;
    auto limiter = std::make_shared<UnlockAttemptLimiter>();
    Store store(pinLock(limiter), {}, machine.dependencies());
    failOnce(store, 1);
    failOnce(store, 2);
    store.send(F::dismissed{});
    EXPECT_EQ(limiter->status(store.clock()->now()).failedAttempts, 2) << "closing a sheet is no reset";
    typeDigits(store, kPIN);
    store.receive(F::unlockAttempted{true}, [](State& s) {
        s.enteredPIN.clear();
        s.failedAttempts = 0;
        s.isUnlockSuccessful = true;
    });
    EXPECT_EQ(limiter->status(store.clock()->now()).failedAttempts, 0);
}

}  // namespace
}  // namespace lumenvale
