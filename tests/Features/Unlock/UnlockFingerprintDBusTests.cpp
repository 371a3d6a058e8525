// A fingerprint lock's store against the live fingerprint client and the mocked fprintd: what the reader
// rejects is what the lock counts.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Clients/Fakes/FakeOverlayFocus.h"
#include "Features/Unlock/UnlockFeature.h"
#include "Platform/Fingerprint/LiveLocalAuthClient.h"
#include "Platform/QtMainExecutor.h"
#include "Runtime/RuntimeDependencies.h"
#include "Runtime/Store.h"
#include "support/LogCapture.h"
#include "support/QtDBusMockProcess.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;
using F = UnlockFeature;
using testing::DBusMockProcess;
using testing::LogCapture;

// The device object path and interface of the mocked fprintd. Reader counts the calls recorded on
// this path and emits VerifyStatus on it.
const QString kDevice = QStringLiteral("/net/reactivated/Fprint/Device/0");
const QString kDeviceInterface = QStringLiteral("net.reactivated.Fprint.Device");

// Pumps the Qt event loop in 10 ms slices until done returns true or the limit passes. It returns
// quietly on timeout, so a caller that needs the condition checks it again afterwards, as
// rejectFinger does with ASSERT_EQ.
void spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    QDeadlineTimer deadline(limit);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// The mocked reader, whose fingers the test presents one at a time.
class Reader {
public:
    // Starts fprintd from the test template on the system bus with no scripted verify rounds.
    // SetUp asserts ready() before it builds anything that talks to the reader.
    Reader()
        : fprintd_(DBusMockProcess::Options{
              .bus = DBusMockProcess::Bus::System,
              .templateName = QStringLiteral(LUMENVALE_TEST_SUPPORT_DIR "/dbusmock/fprintd.py"),
              // No scripted rounds: nothing happens until a finger is presented.
              .parameters = {{QStringLiteral("verify_rounds"), QVariantList{}}},
              .busName = QStringLiteral("net.reactivated.Fprint"),
              .mainObjectPath = QStringLiteral("/net/reactivated/Fprint/Manager"),
          }) {}

    ::testing::AssertionResult ready() const { return fprintd_.ready(); }

    // Counts each recorded call of the named method on the device over the mock's whole life. The
    // helpers below therefore compare running totals rather than watch single events.
    int count(const char* method) const {
        int n = 0;
        for (const auto& call : fprintd_.calls(kDevice)) {
            n += call.method == QLatin1String(method) ? 1 : 0;
        }
        return n;
    }
    // Verifying means more VerifyStart than VerifyStop calls so far. For example, 3 starts and 2
    // stops mean a verification is running.
    bool isVerifying() const { return count("VerifyStart") > count("VerifyStop"); }
    // Released only when every Claim has a matching Release and every VerifyStart a matching
    // VerifyStop. TearDown and the cooldown test wait on this.
    bool isReleased() const {
        return count("Claim") == count("Release") && count("VerifyStart") == count("VerifyStop");
    }

    // A finger that does not match, presented to the verification running now.
    ::testing::AssertionResult presentWrongFinger() const {
        // A VerifyStatus sent while no verification runs would answer no request, so the assertion
        // fails instead.
        if (!isVerifying()) {
            return ::testing::AssertionFailure() << "the reader is not verifying";
        }
        // Signature "sb" carries the result name and a done flag. True ends this verification
        // round.
        return fprintd_.emitSignal(kDevice, kDeviceInterface, QStringLiteral("VerifyStatus"),
                                   QStringLiteral("sb"), {QStringLiteral("verify-no-match"), true});
    }

private:
    DBusMockProcess fprintd_;
};

// Each test gets its own mocked reader, a live fingerprint client that reaches it over D-Bus, a
// fake overlay focus, and a store for a fingerprint lock.
struct FingerprintLock : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(reader.ready());
        auto values = std::make_shared<DependencyValues>(DependencyContext::test);
        LocalAuthOptions options;
        options.timeout = 20s;
        options.queryTimeout = 3s;
        options.callTimeout = 3s;
        values->set<LocalAuthClientKey>(makeLiveLocalAuthClient(std::move(options)));
        values->set<OverlayFocusClientKey>(focus->client());
        values->set<ContinuousClockKey>(std::make_shared<ContinuousClock>(executor));
        // A lock whose method is the fingerprint, with no cached PIN or password hash, so the
        // reader is its only way in.
        store = std::make_unique<Store<F>>(F::make(UnlockMethod::touchID, 4, std::nullopt, std::nullopt), F{},
                                           executor, values);
    }
    // The store goes first so its running request can give up the reader. Then the test waits
    // until every claim and verification has been handed back.
    void TearDown() override {
        store.reset();
        spinUntil([&] { return reader.isReleased(); });
    }

    // A non-forced request. It returns once the reader runs a verification, so a finger can be
    // presented next.
    void request() {
        store->send(F::touchIDRequested{false});
        spinUntil([&] { return reader.isVerifying(); });
    }

    // Presents a wrong finger to the running request and waits for the lock to count it, then for the
    // reader to be ready for the next finger.
    void rejectFinger(std::int64_t failuresAfter) {
        // Taking the start count beforehand lets the wait below tell a new VerifyStart from the
        // one already running.
        const int starts = reader.count("VerifyStart");
        ASSERT_TRUE(reader.presentWrongFinger());
        spinUntil([&] { return store->state().failedAttempts == failuresAfter; });
        ASSERT_EQ(store->state().failedAttempts, failuresAfter);
        // The reader is asked again only while the lock still authenticates. After the failure
        // that starts the cooldown, this wait would just run out its limit.
        if (store->state().isAuthenticating) {
            spinUntil([&] { return reader.count("VerifyStart") > starts && reader.isVerifying(); });
        }
    }

    // The fingerprint button: a forced request, which gives up the running one.
    void pressButton() {
        // A Claim beyond this count shows that the old request released the reader and the forced
        // one claimed it again.
        const int claims = reader.count("Claim");
        store->send(F::touchIDRequested{true});
        spinUntil([&] { return reader.count("Claim") > claims && reader.isVerifying(); });
    }

    Reader reader;
    std::shared_ptr<QtMainExecutor> executor = std::make_shared<QtMainExecutor>();
    std::shared_ptr<FakeOverlayFocus> focus = FakeOverlayFocus::make();
    std::unique_ptr<Store<F>> store;
};

// The forced request neither clears nor adds to the count: two rejections still read 2 afterwards.
// The reader was released once, by the first request.
TEST_F(FingerprintLock, TwoWrongFingersThenTheButtonCountTwoFailures) {
    LogCapture logs;
    request();
    rejectFinger(1);
    rejectFinger(2);
    pressButton();
    EXPECT_EQ(store->state().failedAttempts, 2);
    EXPECT_TRUE(store->state().isAuthenticating);
    EXPECT_EQ(reader.count("Release"), 1) << "the first request gave the reader back";
    EXPECT_TRUE(logs.contains(FileLogLevel::error, "Unlock failed - attempt 2"));
}

// Failures carry across requests: 2 from the first, 2 from the second and 1 from the third make 5.
// The test expects that to start a 30-second cooldown, stop authentication, release the reader and
// leave no focus request in flight.
TEST_F(FingerprintLock, FiveWrongFingersAcrossRequestsStartTheCooldownAndReleaseTheReader) {
    request();
    rejectFinger(1);
    rejectFinger(2);
    pressButton();
    rejectFinger(3);
    rejectFinger(4);
    pressButton();
    rejectFinger(5);

    EXPECT_EQ(store->state().remainingCooldownSeconds, 30);
    EXPECT_FALSE(store->state().isAuthenticating);
    spinUntil([&] { return reader.isReleased(); });
    EXPECT_TRUE(reader.isReleased()) << "no verification runs through the cooldown";
    EXPECT_FALSE(focus->inFlight);

    const int claims = reader.count("Claim");
    store->send(F::touchIDRequested{true});
    // The condition is never true, so this just runs events for 300 ms. That gives a forced
    // request time to claim the reader if it were going to.
    spinUntil([] { return false; }, 300ms);
    EXPECT_EQ(reader.count("Claim"), claims) << "the button does nothing during the cooldown";
}

}  // namespace
}  // namespace lumenvale
