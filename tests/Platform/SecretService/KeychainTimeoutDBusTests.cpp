#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "Platform/SecretService/LiveKeychainClient.h"
#include "Platform/SecretService/SecretStatus.h"
#include "Runtime/ManualExecutor.h"
#include "Runtime/Spawn.h"
#include "support/TestFiles.h"
#include "support/QtDBusMockProcess.h"
#include "support/HandOver.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;
using testing::DBusMockProcess;

template <class T>
std::optional<T> run(Task<T> task) {
    auto executor = std::make_shared<ManualExecutor>();
    std::optional<T> result;
    TaskHandle handle = spawn(executor, testing::handOver(std::move(task)), [&](T value) { result.emplace(std::move(value)); });
    EXPECT_TRUE(executor->runUntilIdle(30s)) << "the call did not finish";
    return result;
}

// A service that takes the call and never answers (a prompt nobody sees, a hung daemon): the caller gets
// an error after the time-out instead of waiting with it.
TEST(KeychainTimeout, AServiceThatNeverAnswersFailsAfterTheTimeOut) {
    DBusMockProcess silent(DBusMockProcess::Options{
        .bus = DBusMockProcess::Bus::Session,
        .templateName = QStringLiteral(LUMENVALE_SOURCE_DIR
                                       "/tests/Platform/SecretService/SilentSecretServiceTemplate.py"),
        .busName = QStringLiteral("com.lumenvale.test.SilentSecrets"),
        .mainObjectPath = QStringLiteral("/org/freedesktop/secrets"),
    });
    ASSERT_TRUE(silent.ready());
    testing::ScopedEnvironment redirect("SECRET_SERVICE_BUS_NAME", "com.lumenvale.test.SilentSecrets");
    const KeychainClient keychain = makeLiveKeychainClient(300ms);

    QElapsedTimer elapsed;
    elapsed.start();
    const auto read = run(keychain.getString("pin"));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, (Result<std::optional<std::string>, KeychainError>::failure(
                         {KeychainError::Kind::retrieveFailed, SecretStatus::timedOut})));
    EXPECT_FALSE(keychain.existsSync("pin"));
    EXPECT_EQ(run(keychain.prefetch("pin")), std::make_optional(std::optional<std::string>()));
    // Not a speed check: without our deadline each call would wait for the bus's own 25 s time-out.
    EXPECT_LT(elapsed.elapsed(), 20000);
}

}  // namespace
}  // namespace lumenvale
