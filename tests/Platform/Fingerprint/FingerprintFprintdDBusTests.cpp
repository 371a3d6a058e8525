/*
 * Checks the live fingerprint authentication client against a mock fprintd on the system D-Bus.
 * Each test starts a dbusmock process from an fprintd template. A parameter map sets the
 * verification rounds, enrolled fingers, claim errors, whether a reader exists, and a claim delay.
 * The test then runs `authenticate` or an availability query through the Qt main executor,
 * spinning the event loop until a result arrives. The result is checked together with the ordered
 * method calls recorded on the device object, which show whether the reader was claimed, verified,
 * stopped and released in balance. Parameterized suites cover outcomes, availability and
 * cancellation at several moments.
 */
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Fingerprint/LiveLocalAuthClient.h"
#include "Platform/QtMainExecutor.h"
#include "Runtime/Spawn.h"
#include "support/QtDBusMockProcess.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;
using testing::DBusMockProcess;
using AuthError = LocalAuthClient::AuthError;
using AuthResult = Result<bool, AuthError>;

// Object path whose recorded calls `deviceCalls` reads and on which the forged signal is emitted.
const QString kDevice = QStringLiteral("/net/reactivated/Fprint/Device/0");
const QString kDeviceInterface = QStringLiteral("net.reactivated.Fprint.Device");

// The mock lives as long as the returned pointer, so tests keep it until their last call check;
// callers must assert `ready()` before authenticating.
std::unique_ptr<DBusMockProcess> startFprintd(const QVariantMap& parameters = {}) {
    return std::make_unique<DBusMockProcess>(DBusMockProcess::Options{
        .bus = DBusMockProcess::Bus::System,
        .templateName = QStringLiteral(LUMENVALE_TEST_SUPPORT_DIR "/dbusmock/fprintd.py"),
        .parameters = parameters,
        .busName = QStringLiteral("net.reactivated.Fprint"),
        .mainObjectPath = QStringLiteral("/net/reactivated/Fprint/Manager"),
    });
}

// One verification round of the mock: the statuses its VerifyStart emits.
QVariantList round(std::initializer_list<std::pair<const char*, bool>> statuses) {
    // Each status becomes a two-element list of name and flag, e.g. `round({{"verify-no-match",
    // true}})` gives `[["verify-no-match", true]]`.
    QVariantList list;
    for (const auto& status : statuses) {
        list << QVariant(QVariantList{QString::fromUtf8(status.first), status.second});
    }
    return list;
}

// `rounds({})` yields an empty "verify_rounds" list, so no status ever arrives and the client can
// only time out or be cancelled.
QVariantMap rounds(std::initializer_list<QVariantList> list) {
    QVariantList all;
    for (const auto& item : list) {
        all << QVariant(item);
    }
    return {{QStringLiteral("verify_rounds"), all}};
}

// Keeps only method names in recorded order, so whole sequences can be compared with `EXPECT_EQ`.
QStringList deviceCalls(const DBusMockProcess& fprintd) {
    QStringList names;
    for (const auto& call : fprintd.calls(kDevice)) {
        names << call.method;
    }
    return names;
}

// Pumps Qt events in slices of up to 10 ms until `done` holds or `limit` passes; it reports
// nothing, so callers check the condition themselves. With a predicate that is always false it
// serves as a wait that keeps signals flowing.
void spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    QDeadlineTimer deadline(limit);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// Only the overall timeout varies between tests (400 ms, 1500 ms); the query and call timeouts
// stay at 3 s.
LocalAuthClient makeClient(std::chrono::milliseconds timeout = 10s) {
    LocalAuthOptions options;
    options.timeout = timeout;
    options.queryTimeout = 3s;
    options.callTimeout = 3s;
    return makeLiveLocalAuthClient(std::move(options));
}

// Runs `authenticate` on the Qt main thread, where the live value listens for fprintd's signals; counts
// the fingers it reports rejected into `rejections`.
std::optional<AuthResult> authenticate(const LocalAuthClient& client, int* rejections = nullptr) {
    // `result` is captured by reference in the completion, and `handle` stays in scope for the
    // whole wait below.
    auto executor = std::make_shared<QtMainExecutor>();
    std::optional<AuthResult> result;
    TaskHandle handle = spawn(
        executor,
        [&client, rejections] {
            return client.authenticate("Unlock Lumenvale", [rejections] {
                if (rejections) {
                    ++*rejections;
                }
            });
        },
        [&](AuthResult value) { result.emplace(value); });
    // After 30 s without a delivery the optional stays empty, and callers' `has_value` assertions
    // fail instead of the test hanging.
    spinUntil([&] { return result.has_value(); }, 30s);
    return result;
}

// Cases that give only a kind leave the message empty.
AuthResult failure(AuthError::Kind kind, std::string message = {}) {
    return AuthResult::failure(AuthError{kind, std::move(message)});
}

// One row: mock parameters, the expected result, how many rejections the callback counts, and the
// expected device calls.
struct VerifyCase {
    const char* name;
    QVariantMap parameters;
    AuthResult expected;
    int rejections;     // fingers reported as not matching
    QStringList calls;  // on the device, in order
};

// Lets gtest print a case by its name rather than as raw bytes.
void PrintTo(const VerifyCase& c, std::ostream* out) {
    *out << c.name;
}

class FingerprintVerify : public ::testing::TestWithParam<VerifyCase> {};

TEST_P(FingerprintVerify, AnswersAndLeavesTheReaderReleased) {
    const auto& c = GetParam();
    auto fprintd = startFprintd(c.parameters);
    ASSERT_TRUE(fprintd->ready());
    int rejections = 0;
    const auto result = authenticate(makeClient(), &rejections);
    ASSERT_TRUE(result.has_value());
    // On mismatch the error's description is printed to show which failure came back.
    EXPECT_EQ(*result, c.expected) << (result->ok() ? std::string("success") : result->error().description());
    EXPECT_EQ(rejections, c.rejections);
    // Every case that reaches Claim without error ends with Release; when no finger is enrolled
    // the client stops after ListEnrolledFingers.
    EXPECT_EQ(deviceCalls(*fprintd), c.calls);
}

// Method names exactly as the mock records them.
const QString kList = QStringLiteral("ListEnrolledFingers");
const QString kClaim = QStringLiteral("Claim");
const QString kStart = QStringLiteral("VerifyStart");
const QString kStop = QStringLiteral("VerifyStop");
const QString kRelease = QStringLiteral("Release");

// Each round costs one VerifyStart/VerifyStop pair. In "RetryThatEndsTheRoundIsNoMiss" five rounds
// give five pairs, yet only the two verify-no-match rounds count as rejections: 2, not 5. A failed
// Claim, as in the last two cases, leaves no Release.
INSTANTIATE_TEST_SUITE_P(
    Fingerprint, FingerprintVerify,
    ::testing::Values(
        VerifyCase{"Match",
                   rounds({round({{"verify-match", true}})}),
                   AuthResult(true),
                   0,
                   {kList, kClaim, kStart, kStop, kRelease}},
        VerifyCase{"NoMatchThenMatch",
                   rounds({round({{"verify-no-match", true}}), round({{"verify-match", true}})}),
                   AuthResult(true),
                   1,
                   {kList, kClaim, kStart, kStop, kStart, kStop, kRelease}},
        // The reader has no lock-out: every wrong finger is reported, and the caller's limit decides.
        VerifyCase{"EveryNoMatchIsReportedAndTheVerificationGoesOn",
                   rounds({round({{"verify-no-match", true}}), round({{"verify-no-match", true}}),
                           round({{"verify-no-match", true}}), round({{"verify-no-match", true}}),
                           round({{"verify-match", true}})}),
                   AuthResult(true),
                   4,
                   {kList, kClaim, kStart, kStop, kStart, kStop, kStart, kStop, kStart, kStop, kStart, kStop,
                    kRelease}},
        VerifyCase{"RetryScanKeepsWaiting",
                   rounds({round({{"verify-retry-scan", false},
                                  {"verify-finger-not-centered", false},
                                  {"verify-match", true}})}),
                   AuthResult(true),
                   0,
                   {kList, kClaim, kStart, kStop, kRelease}},
        // A retry that ends the verification starts it again without counting a wrong finger.
        VerifyCase{"RetryThatEndsTheRoundIsNoMiss",
                   rounds({round({{"verify-no-match", true}}), round({{"verify-swipe-too-short", true}}),
                           round({{"verify-remove-and-retry", true}}), round({{"verify-no-match", true}}),
                           round({{"verify-match", true}})}),
                   AuthResult(true),
                   2,
                   {kList, kClaim, kStart, kStop, kStart, kStop, kStart, kStop, kStart, kStop, kStart, kStop,
                    kRelease}},
        VerifyCase{"Disconnected",
                   rounds({round({{"verify-disconnected", true}})}),
                   failure(AuthError::Kind::failed, "The fingerprint reader was disconnected."),
                   0,
                   {kList, kClaim, kStart, kStop, kRelease}},
        VerifyCase{"UnknownError",
                   rounds({round({{"verify-unknown-error", true}})}),
                   failure(AuthError::Kind::failed, "The fingerprint reader reported an error."),
                   0,
                   {kList, kClaim, kStart, kStop, kRelease}},
        VerifyCase{"NoEnrolledFinger",
                   {{QStringLiteral("enrolled"), QVariantList{}}},
                   failure(AuthError::Kind::biometryNotEnrolled),
                   0,
                   {kList}},
        VerifyCase{
            "ReaderInUseElsewhere",
            {{QStringLiteral("claim_error"), QStringLiteral("net.reactivated.Fprint.Error.AlreadyInUse")}},
            failure(AuthError::Kind::notAvailable),
            0,
            {kList, kClaim}},
        VerifyCase{"ReaderRefusedToUs",
                   {{QStringLiteral("claim_error"),
                     QStringLiteral("net.reactivated.Fprint.Error.PermissionDenied")}},
                   failure(AuthError::Kind::notAvailable),
                   0,
                   {kList, kClaim}}),
    [](const auto& info) { return std::string(info.param.name); });

// With "device" false the mock exposes no reader, which the client reports as notAvailable.
TEST(Fingerprint, NoReaderIsNotAvailable) {
    auto fprintd = startFprintd({{QStringLiteral("device"), false}});
    ASSERT_TRUE(fprintd->ready());
    EXPECT_EQ(authenticate(makeClient()), std::optional<AuthResult>(failure(AuthError::Kind::notAvailable)));
}

// No mock is started, so nothing owns the fprintd bus name.
TEST(Fingerprint, NoFingerprintServiceIsNotAvailable) {
    EXPECT_EQ(authenticate(makeClient()), std::optional<AuthResult>(failure(AuthError::Kind::notAvailable)));
}

// `available` follows enrolled fingers, while `type` follows only whether a reader exists.
struct AvailabilityCase {
    const char* name;
    std::optional<QVariantMap> fprintd;  // none: fprintd is not on the bus
    bool available;
    LocalAuthClient::BiometryType type;
};

class FingerprintAvailability : public ::testing::TestWithParam<AvailabilityCase> {};

TEST_P(FingerprintAvailability, FollowsTheReaderAndItsFingers) {
    std::unique_ptr<DBusMockProcess> fprintd;
    if (GetParam().fprintd) {
        fprintd = startFprintd(*GetParam().fprintd);
        ASSERT_TRUE(fprintd->ready());
    }
    const auto client = makeClient();
    EXPECT_EQ(client.isAvailable(), GetParam().available);
    EXPECT_EQ(client.biometryType(), GetParam().type);
    // `value("device", true)` treats a missing key as a present reader; only then is the Claim
    // check meaningful.
    if (fprintd && GetParam().fprintd->value(QStringLiteral("device"), true).toBool()) {
        EXPECT_FALSE(deviceCalls(*fprintd).contains(kClaim)) << "asking must not take the reader";
    }
}

// "ReaderWithoutFinger" shows a reader type of touchID while still being unavailable, because
// nothing is enrolled.
INSTANTIATE_TEST_SUITE_P(
    Fingerprint, FingerprintAvailability,
    ::testing::Values(
        AvailabilityCase{"ReaderWithFinger", QVariantMap{}, true, LocalAuthClient::BiometryType::touchID},
        AvailabilityCase{"ReaderWithoutFinger", QVariantMap{{QStringLiteral("enrolled"), QVariantList{}}},
                         false, LocalAuthClient::BiometryType::touchID},
        AvailabilityCase{"NoReader", QVariantMap{{QStringLiteral("device"), false}}, false,
                         LocalAuthClient::BiometryType::none},
        AvailabilityCase{"NoService", std::nullopt, false, LocalAuthClient::BiometryType::none}),
    [](const auto& info) { return std::string(info.param.name); });

// No status arrives within 400 ms, and the client still sends VerifyStop and Release after timing
// out.
TEST(Fingerprint, NoFingerWithinTheTimeOutTimesOutAndReleasesTheReader) {
    auto fprintd = startFprintd(rounds({}));
    ASSERT_TRUE(fprintd->ready());
    EXPECT_EQ(authenticate(makeClient(400ms)), std::optional<AuthResult>(failure(AuthError::Kind::timedOut)));
    EXPECT_EQ(deviceCalls(*fprintd), (QStringList{kList, kClaim, kStart, kStop, kRelease}));
}

// A verdict sent by anyone but fprintd (any program on the bus can emit a signal on fprintd's path) is
// ignored.
TEST(Fingerprint, AForgedMatchDoesNotUnlock) {
    auto fprintd = startFprintd(rounds({}));
    ASSERT_TRUE(fprintd->ready());
    // A second connection to the same system bus gets its own unique name, so its signal's sender
    // differs from the mock's.
    auto forger = QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS"),
                                                QStringLiteral("forger"));
    ASSERT_TRUE(forger.isConnected());

    auto executor = std::make_shared<QtMainExecutor>();
    std::optional<AuthResult> result;
    TaskHandle handle = spawn(
        executor, [client = makeClient(1500ms)] { return client.authenticate("Unlock Lumenvale", {}); },
        [&](AuthResult value) { result.emplace(value); });
    // Wait for VerifyStart so the client is already listening when the forged signal arrives.
    spinUntil([&] { return deviceCalls(*fprintd).contains(kStart); });
    QDBusMessage forged =
        QDBusMessage::createSignal(kDevice, kDeviceInterface, QStringLiteral("VerifyStatus"));
    forged << QStringLiteral("verify-match") << true;
    ASSERT_TRUE(forger.send(forged));
    spinUntil([&] { return result.has_value(); }, 10s);
    // A 1500 ms timeout ending in timedOut shows that the forged match was ignored.
    EXPECT_EQ(result, std::optional<AuthResult>(failure(AuthError::Kind::timedOut)));
    // Drops the named connection so it does not outlive the test.
    QDBusConnection::disconnectFromBus(QStringLiteral("forger"));
}

// Cancelling the waiting task at any moment (looking up the reader, claiming it, waiting for the finger)
// leaves no claim and no verification behind, and delivers nothing.
class FingerprintCancel : public ::testing::TestWithParam<int> {};

TEST_P(FingerprintCancel, LeavesTheReaderReleased) {
    QVariantMap parameters = rounds({});
    // A slow Claim widens the window in which a cancellation lands while the claim is pending.
    parameters.insert(QStringLiteral("claim_delay"), 0.3);
    auto fprintd = startFprintd(parameters);
    ASSERT_TRUE(fprintd->ready());

    auto executor = std::make_shared<QtMainExecutor>();
    bool delivered = false;
    TaskHandle handle = spawn(
        executor, [client = makeClient()] { return client.authenticate("Unlock Lumenvale", {}); },
        [&](AuthResult) { delivered = true; });
    // A negative parameter cancels once VerifyStart is recorded; otherwise it cancels after that
    // many milliseconds, so 0 cancels at once.
    if (GetParam() < 0) {
        // Once the verification runs.
        spinUntil([&] { return deviceCalls(*fprintd).contains(kStart); });
        ASSERT_TRUE(deviceCalls(*fprintd).contains(kStart));
    } else {
        spinUntil([] { return false; }, std::chrono::milliseconds(GetParam()));
    }
    handle.cancel();

    // For example, [List, Claim] is not settled (one Claim, no Release), while [List, Claim,
    // VerifyStart, VerifyStop, Release] is.
    const auto settled = [&] {
        const auto calls = deviceCalls(*fprintd);
        return calls.count(kClaim) == calls.count(kRelease) && calls.count(kStart) == calls.count(kStop);
    };
    // Let any step still in flight finish and clean up after itself.
    spinUntil([] { return false; }, 800ms);
    // Then waits up to the default 10 s for the balance to hold, since cleanup calls may still be
    // on their way.
    spinUntil(settled);
    const auto calls = deviceCalls(*fprintd);
    EXPECT_TRUE(settled()) << calls.join(QLatin1Char(' ')).toStdString();
    if (GetParam() < 0) {
        // Only cancelling during verification has one exact sequence; the timed cancels may land
        // before or after Claim.
        EXPECT_EQ(calls, (QStringList{kList, kClaim, kStart, kStop, kRelease}));
    }
    // The completion must not run once the task is cancelled, whatever step it was in.
    EXPECT_FALSE(delivered);
}

// Names the cases "WhileVerifying" for -1, or e.g. "After150ms" for 150.
INSTANTIATE_TEST_SUITE_P(Fingerprint, FingerprintCancel, ::testing::Values(-1, 0, 20, 150, 400),
                         [](const auto& info) {
                             return info.param < 0 ? std::string("WhileVerifying")
                                                   : "After" + std::to_string(info.param) + "ms";
                         });

}  // namespace
}  // namespace lumenvale
