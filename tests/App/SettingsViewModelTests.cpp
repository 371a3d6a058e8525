// What the settings window decides to show from its security check, headless, over the fakes.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "App/AppFeatureTestSupport.h"
#include "App/SettingsViewModel.h"
#include "Features/Settings/StoredCredentials.h"
#include "Runtime/ManualExecutor.h"
#include "Runtime/Store.h"
#include "Runtime/TestClock.h"
#include "support/LogCapture.h"
#include "support/TestStore.h"

namespace lumenvale {
namespace {

using Content = SettingsViewModel::Content;
using Operation = FakeKeychain::Operation;

// The single read failure every refused account returns. The parameterized test expects its text,
// retrieveFailed(-25293), in a logged warning whenever any account is refused.
const KeychainError kRefused{KeychainError::Kind::retrieveFailed, -25293};

// A root store over the fakes whose keyring can refuse reads of chosen accounts, and that counts how often
// the fingerprint reader's availability is asked.
struct CheckFixture {
    // Wraps the fake keyring's isStored and the fake reader's isAvailable, keeping each original
    // as ask. Refused accounts fail before the fake sees them, and each availability question is
    // counted. refused is read on every call, so a test may clear it between two checks without
    // building a new fixture.
    explicit CheckFixture(std::set<std::string> refusedAccounts = {})
        : refused(std::move(refusedAccounts)), clock(std::make_shared<TestClock>(executor)) {
        auto dependencies =
            withDependencies(DependencyValues(DependencyContext::test), [this](DependencyValues& d) {
                fakes.install(d);
                KeychainClient keychain = fakes.keychain->client();
                keychain.isStored =
                    [this, ask = keychain.isStored](std::string key) -> Task<Result<bool, KeychainError>> {
                    // A refused key returns before ask runs, so the fake never records a call for
                    // it. The expected call lists below leave refused keys out for this reason.
                    if (refused.count(key)) {
                        return refusedRead();
                    }
                    return ask(std::move(key));
                };
                // The wrapped client replaces the one install put in place, so this set has to
                // come after fakes.install.
                d.set<KeychainClientKey>(keychain);
                LocalAuthClient localAuth = fakes.localAuth->client();
                localAuth.isAvailable = [this, ask = localAuth.isAvailable] {
                    ++availabilityAsks;
                    return ask();
                };
                d.set<LocalAuthClientKey>(localAuth);
                // The test clock is driven by the same manual executor, so no wait in the window
                // or the root depends on real time.
                d.set<ContinuousClockKey>(clock);
            });
        // The root runs its effects on the manual executor, so nothing it schedules happens until
        // a test drains that executor.
        root = std::make_unique<Store<AppFeature>>(AppFeature::State{}, AppFeature{}, executor, dependencies);
        // Records, in order, every action the root reduces, so a test can see whether the root was
        // asked to check its unlock methods again.
        root->setReductionHook([this](const AppFeature::Action& action, const AppFeature::State&) {
            reducedByRoot.push_back(action);
        });
        // The model keeps a reference to *root. root is declared before model, so model is
        // destroyed first.
        model = std::make_unique<SettingsViewModel>(*root);
    }

    // A coroutine that completes with kRefused and never suspends.
    static Task<Result<bool, KeychainError>> refusedRead() {
        co_return Result<bool, KeychainError>::failure(kRefused);
    }

    // Starts a check and drains the executor, and asserts on what runUntilIdle returns, so a check
    // that does not settle stops the test here.
    void check() {
        model->checkSecurityStatus();
        ASSERT_TRUE(executor->runUntilIdle());
    }

    std::set<std::string> refused;
    testing::AppFeatureFakes fakes;
    // Declared before clock because clock's initializer uses it, and members initialize in
    // declaration order.
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    std::shared_ptr<TestClock> clock;
    // Counts every isAvailable call, both the window's own and those from any re-check the root
    // makes afterwards.
    int availabilityAsks = 0;
    std::vector<AppFeature::Action> reducedByRoot;
    std::unique_ptr<Store<AppFeature>> root;
    std::unique_ptr<SettingsViewModel> model;
};

// expectedAvailabilityAsks counts only the questions asked before the window's check ends. In
// every case it is 1 when touchIDEnabled is set and 0 otherwise, so the reader is asked only when
// the switch is on, whatever the keyring holds.
struct CheckCase {
    const char* name;
    std::map<std::string, std::string> stored;
    std::set<std::string> refused;
    bool touchIDEnabled;
    bool readerAvailable;
    Content expected;
    int expectedAvailabilityAsks;
};

class SecurityStatusCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(SecurityStatusCheck, DecidesWhatTheWindowShows) {
    const CheckCase& c = GetParam();
    testing::LogCapture logs;
    CheckFixture f(c.refused);
    f.fakes.keychain->items = c.stored;
    f.fakes.localAuth->available = c.readerAvailable;
    if (c.touchIDEnabled) {
        f.fakes.defaults->set(defaultsKey::touchIDEnabled, true);
    }
    EXPECT_EQ(f.model->content(), Content::checking) << "until the first check answers";
    // The window's own questions, before any the root asks when it checks again.
    int windowAsks = -1;
    // setOnChange fires on each change of the model. The first change after checking ends takes a
    // snapshot of availabilityAsks, so asks from the root's later re-check are left out. If
    // checking never ends, windowAsks stays -1 and fails the comparison below.
    f.model->setOnChange([&] {
        if (!f.model->isCheckingSecurityStatus() && windowAsks < 0) {
            windowAsks = f.availabilityAsks;
        }
    });

    f.check();

    EXPECT_EQ(f.model->content(), c.expected);
    EXPECT_FALSE(f.model->isCheckingSecurityStatus());
    EXPECT_FALSE(f.model->isCheckRunning());
    EXPECT_EQ(windowAsks, c.expectedAvailabilityAsks);
    // Both reads, the PIN first, whatever the first one found.
    // Whether they are stored, never their secrets.
    const std::vector<FakeKeychain::Call> reads{{Operation::isStored, "pin"},
                                                {Operation::isStored, "password"}};
    // Builds the expected isStored calls from reads in order, pin first, and drops the refused
    // keys. For example, refused {pin} leaves only the password call, and refused {pin, password}
    // expects none.
    std::vector<FakeKeychain::Call> expectedCalls;
    for (const auto& call : reads) {
        if (!c.refused.count(call.key)) {
            expectedCalls.push_back(call);
        }
    }
    EXPECT_EQ(f.fakes.keychain->callsOf(Operation::isStored), expectedCalls);
    EXPECT_TRUE(f.fakes.keychain->callsOf(Operation::getString).empty()) << "no secret is read";

    // The set-up store exists exactly when the expected content is initialPINSetup. When it
    // exists, it starts as a PIN flow at enterNew.
    const bool setUp = c.expected == Content::initialPINSetup;
    ASSERT_EQ(f.model->initialPINSetupStore() != nullptr, setUp) << "a store only for the set-up";
    if (setUp) {
        const auto& state = f.model->initialPINSetupStore()->state();
        EXPECT_EQ(state, CredentialSetupFeature::State(UnlockMethod::pin, false));
        EXPECT_EQ(state.currentStep, SetupStep::enterNew);
    }
    // The root, which knows of no method yet, checks again exactly when the window found one.
    const bool rootAsked =
        std::any_of(f.reducedByRoot.begin(), f.reducedByRoot.end(), [](const AppFeature::Action& action) {
            // For example, APINAlone expects page, so at least one checkUnlockMethodConfiguration
            // reaches the root. NothingConfigured expects initialPINSetup, so none does.
            return std::holds_alternative<AppFeature::checkUnlockMethodConfiguration>(action);
        });
    EXPECT_EQ(rootAsked, c.expected == Content::page);
    // The warning is logged exactly when some account is refused, including cases where the page
    // is still shown.
    EXPECT_EQ(logs.contains(FileLogLevel::warning, "retrieveFailed(-25293)"), !c.refused.empty()) << logs;
}

// The cases show the rule. An unreadable key alone gives checkFailed. Any positive finding, a
// stored other key or a switched-on fingerprint with a reader, gives page. A switched-on
// fingerprint without a reader counts as nothing. Each case's name becomes the gtest parameter
// name through the final lambda.
INSTANTIATE_TEST_SUITE_P(
    Cases, SecurityStatusCheck,
    ::testing::Values(
        CheckCase{"NothingConfiguredShowsTheSetUp", {}, {}, false, true, Content::initialPINSetup, 0},
        CheckCase{
            "APasswordAloneShowsThePage", {{"password", "hunter22!"}}, {}, false, true, Content::page, 0},
        CheckCase{"APINAloneShowsThePage", {{"pin", "1234"}}, {}, false, true, Content::page, 0},
        // The secret is not read to ask whether an item is stored, so an empty one counts too.
        CheckCase{"AnItemWithAnEmptySecretCountsAsStored", {{"pin", ""}}, {}, false, true, Content::page, 0},
        CheckCase{"AFingerprintSwitchedOnWithAReaderShowsThePage", {}, {}, true, true, Content::page, 1},
        CheckCase{"AFingerprintSwitchedOnWithoutAReaderShowsTheSetUp",
                  {},
                  {},
                  true,
                  false,
                  Content::initialPINSetup,
                  1},
        CheckCase{
            "TheReaderIsAskedWhateverTheKeyringHolds", {{"pin", "1234"}}, {}, true, true, Content::page, 1},
        CheckCase{
            "AnUnreadablePINWithNothingElseShowsTheError", {}, {"pin"}, false, true, Content::checkFailed, 0},
        CheckCase{"AnUnreadablePasswordWithNothingElseShowsTheError",
                  {},
                  {"password"},
                  false,
                  true,
                  Content::checkFailed,
                  0},
        CheckCase{"AnUnreadableKeyringWithAnUnusableReaderShowsTheError",
                  {},
                  {"pin", "password"},
                  true,
                  false,
                  Content::checkFailed,
                  1},
        CheckCase{"AnUnreadablePINBesideAStoredPasswordShowsThePage",
                  {{"password", "hunter22!"}},
                  {"pin"},
                  false,
                  true,
                  Content::page,
                  0},
        CheckCase{"AnUnreadableKeyringBesideAUsableFingerprintShowsThePage",
                  {},
                  {"pin", "password"},
                  true,
                  true,
                  Content::page,
                  1}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// A refused PIN read blocks the set-up on each attempt and leaves an error text. Clearing refused
// between checks lets both reads answer "not stored", so the set-up opens and the error text is
// emptied.
TEST(SettingsViewModel, ARetryAfterAReadErrorOpensTheSetUpOnlyOnceTheKeyringAnswers) {
    CheckFixture f({"pin"});
    f.check();
    ASSERT_EQ(f.model->content(), Content::checkFailed);
    EXPECT_FALSE(f.model->securityCheckError().empty());
    EXPECT_EQ(f.model->initialPINSetupStore(), nullptr) << "no flow may start on a read error";

    f.check();
    EXPECT_EQ(f.model->content(), Content::checkFailed) << "still unreadable";

    f.refused.clear();
    f.check();
    EXPECT_EQ(f.model->content(), Content::initialPINSetup);
    EXPECT_TRUE(f.model->securityCheckError().empty());
}

// Fault mended: after the keyring was unlocked and Try Again found the PIN, the root kept "no method" and
// refused every lock until an unrelated setting changed.
TEST(SettingsViewModel, ARetryThatFindsAMethodTheRootDidNotHaveHasTheRootCheckAgain) {
    using A = AppFeature;
    testing::AppFeatureFakes fakes;
    fakes.keychain->items = {{"pin", "1234"}};
    // The login keyring is locked: the root's question answers "no", the window's cannot tell.
    fakes.keychain->existsAbsent.always();
    fakes.keychain->isStoredFailure.always(kRefused);
    testing::TestStore<A> root(A::State{}, {}, [&fakes](DependencyValues& d) { fakes.install(d); });
    // The root ends with all three flags false, so it holds no configured method while the PIN is
    // in fact stored.
    root.send(A::checkUnlockMethodConfiguration{});
    root.receive(A::unlockMethodConfigurationChecked{false, false, false},
                 [](A::State& s) { s.isCheckingUnlockMethods = false; });

    // The model is built over the TestStore's underlying store, so the actions it sends are
    // reduced by the same root the test receives from.
    SettingsViewModel model(root.store());
    model.checkSecurityStatus();
    root.runUntilIdle();
    ASSERT_EQ(model.content(), Content::checkFailed);

    // Unlocked; Try Again.
    fakes.keychain->existsAbsent.reset();
    fakes.keychain->isStoredFailure.reset();
    model.checkSecurityStatus();
    // Once the keyring is readable, the window finds the PIN the root lacks and sends the
    // re-check. The root's answer {true, false, false} then marks a method configured.
    root.receive<A::checkUnlockMethodConfiguration>([](A::State& s) { s.isCheckingUnlockMethods = true; });
    root.receive(A::unlockMethodConfigurationChecked{true, false, false}, [](A::State& s) {
        s.isCheckingUnlockMethods = false;
        s.hasConfiguredUnlockMethod = true;
    });
    EXPECT_EQ(model.content(), Content::page);

    // A check that agrees with the root asks nothing of it.
    model.checkSecurityStatus();
    root.runUntilIdle();
}

// The set-up store outlives later checks, even one that shows the page, and keeps its typed
// entries. Only completeInitialPINSetup releases it, so the next check that finds nothing builds a
// new store with an empty PIN.
TEST(SettingsViewModel, ALaterCheckKeepsTheSetUpStoreWithItsEntriesAndCompletionReleasesIt) {
    CheckFixture f;
    f.check();
    const auto store = f.model->initialPINSetupStore();
    ASSERT_NE(store, nullptr);
    // The typed "12" is what later proves that the same store kept its state.
    store->send(CredentialSetupFeature::newPINChanged{"12"});

    f.check();
    EXPECT_EQ(f.model->initialPINSetupStore(), store) << "the same store";
    EXPECT_TRUE(testing::sameCredential(store->state().newPIN, "12"));

    // A method configured elsewhere meanwhile: the page, and the store still stays.
    f.fakes.keychain->items["password"] = "hunter22!";
    f.check();
    EXPECT_EQ(f.model->content(), Content::page);
    EXPECT_EQ(f.model->initialPINSetupStore(), store);

    f.fakes.keychain->items.clear();
    f.check();
    EXPECT_EQ(f.model->content(), Content::initialPINSetup);
    EXPECT_EQ(f.model->initialPINSetupStore(), store);

    // Cleared so the assertions below see only what completion sends.
    f.reducedByRoot.clear();
    f.model->completeInitialPINSetup();
    EXPECT_EQ(f.model->content(), Content::page);
    EXPECT_EQ(f.model->initialPINSetupStore(), nullptr);
    // One check sent, whatever its own effects send on.
    ASSERT_FALSE(f.reducedByRoot.empty());
    // The first action completion sends is the re-check. The count that follows shows only one
    // re-check is reduced, even if its effects send further actions.
    EXPECT_TRUE(std::holds_alternative<AppFeature::checkUnlockMethodConfiguration>(f.reducedByRoot[0]));
    EXPECT_EQ(
        std::count_if(f.reducedByRoot.begin(), f.reducedByRoot.end(),
                      [](const AppFeature::Action& action) {
                          return std::holds_alternative<AppFeature::checkUnlockMethodConfiguration>(action);
                      }),
        1);
    EXPECT_EQ(f.model->content(), Content::page) << "completion runs no check";

    f.check();
    ASSERT_EQ(f.model->content(), Content::initialPINSetup) << "the next appearance asks again";
    EXPECT_NE(f.model->initialPINSetupStore(), store) << "with a fresh store";
    EXPECT_TRUE(f.model->initialPINSetupStore()->state().newPIN.empty());
}

TEST(SettingsViewModel, ACheckStartedBeforeTheWindowWentAwayStillAnswers) {
    CheckFixture f;
    // Holding the gate keeps the keyring reads pending, so the first check is still running after
    // the executor drains. A second checkSecurityStatus during that time must not drop it. After
    // release, the running check answers and content moves to the set-up.
    f.fakes.keychain->isStoredGate.hold();
    f.model->checkSecurityStatus();
    f.executor->runUntilIdle();
    EXPECT_TRUE(f.model->isCheckRunning());
    EXPECT_EQ(f.model->content(), Content::checking);

    f.model->checkSecurityStatus();  // shown again meanwhile
    f.fakes.keychain->isStoredGate.release();
    ASSERT_TRUE(f.executor->runUntilIdle());
    EXPECT_FALSE(f.model->isCheckRunning());
    EXPECT_EQ(f.model->content(), Content::initialPINSetup);
}

}  // namespace
}  // namespace lumenvale
