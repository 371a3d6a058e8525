/*
 * Checks every client's test value: each operation must report an "Unimplemented" runtime issue
 * and answer a fixed placeholder. `placeholderCases` pairs a case name and the expected report
 * with a call that says whether the placeholder came back. The parameterised fixture puts a
 * test-context `DependencyValues` in scope, so `client<Key>()` resolves to test values.
 * `ReportedIssues` swaps in its own runtime-issue handler to capture the exact message texts and
 * source files, and restores the previous handler when it goes.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Clients/EventTapClient.h"
#include "Clients/HotkeyClient.h"
#include "Clients/InputCaptureClient.h"
#include "Clients/KeychainClient.h"
#include "Clients/LaunchAtLoginClient.h"
#include "Clients/LocalAuthClient.h"
#include "Clients/LogFileClient.h"
#include "Clients/ScreenClient.h"
#include "RunTask.h"
#include "Runtime/DependencyValues.h"
#include "Runtime/RuntimeIssue.h"

namespace lumenvale {
namespace {

using testing::runToEnd;
using AuthKind = LocalAuthClient::AuthError::Kind;

// One operation of a client's test value: calling it must report `report` and answer its placeholder.
struct PlaceholderCase {
    const char* name;
    const char* report;
    // Returns true only when the operation answered its placeholder value.
    std::function<bool()> callAnswersPlaceholder;
};

// gtest uses this to print a parameter by its name rather than as raw bytes.
void PrintTo(const PlaceholderCase& c, std::ostream* out) {
    *out << c.name;
}

template <class Key>
const typename Key::Value& client() {
    // Resolves through whatever `DependencyScope` is active, here the fixture's test values.
    return dependency<Key>();
}

// A finished stream yields no value on its first `next`. A task that does not run to the end gives
// an empty result, and `value_or(false)` reports that as not finished.
bool streamIsFinished(AsyncStream<Unit> stream) {
    auto next = [](AsyncStream<Unit> s) -> Task<bool> {
        co_return !(co_await s.next()).has_value();
    };
    return runToEnd(next(std::move(stream))).value_or(false);
}

const std::vector<PlaceholderCase>& placeholderCases() {
    // Built once, on the first call, and shared by the test instantiation.
    static const std::vector<PlaceholderCase> cases = {
        {"HotkeyRegister", "Unimplemented: 'HotkeyClient.registerLockHotkey'",
         [] {
             bool called = false;
             client<HotkeyClientKey>().registerLockHotkey([&called] { called = true; });
             // The placeholder must never call the handler it is given.
             return !called;
         }},
        {"HotkeyUnregister", "Unimplemented: 'HotkeyClient.unregisterAllHotkeys'",
         [] {
             client<HotkeyClientKey>().unregisterAllHotkeys();
             return true;
         }},

        {"KeychainSetString", "Unimplemented: KeychainClient.setString",
         [] {
             return runToEnd(client<KeychainClientKey>().setString("pin", "1234")) ==
                    Result<void, KeychainError>();
         }},
        {"KeychainGetString", "Unimplemented: KeychainClient.getString",
         [] {
             auto r = runToEnd(client<KeychainClientKey>().getString("pin"));
             // `r` is empty if the task did not finish; the placeholder is a successful read that
             // found nothing.
             return r && r->ok() && !r->value().has_value();
         }},
        {"KeychainDelete", "Unimplemented: KeychainClient.delete",
         [] {
             return runToEnd(client<KeychainClientKey>().deleteItem("pin")) == Result<void, KeychainError>();
         }},
        {"KeychainExists", "Unimplemented: KeychainClient.exists",
         [] {
             return runToEnd(client<KeychainClientKey>().exists("pin")) == false;
         }},
        {"KeychainIsStored", "Unimplemented: KeychainClient.isStored",
         [] {
             return runToEnd(client<KeychainClientKey>().isStored("pin")) ==
                    Result<bool, KeychainError>(false);
         }},
        {"KeychainExistsSync", "Unimplemented: KeychainClient.existsSync",
         [] {
             return client<KeychainClientKey>().existsSync("pin") == false;
         }},
        {"KeychainValidateAccess", "Unimplemented: KeychainClient.validateAccess",
         [] {
             return runToEnd(client<KeychainClientKey>().validateAccess()) == false;
         }},
        {"KeychainPrefetch", "Unimplemented: KeychainClient.prefetch",
         [] {
             auto r = runToEnd(client<KeychainClientKey>().prefetch("password"));
             return r && !r->has_value();
         }},

        {"LaunchAtLoginIsEnabled", "Unimplemented: LaunchAtLoginClient.isEnabled",
         [] {
             return client<LaunchAtLoginClientKey>().isEnabled() == false;
         }},
        {"LaunchAtLoginSetEnabled", "Unimplemented: LaunchAtLoginClient.setEnabled",
         [] {
             client<LaunchAtLoginClientKey>().setEnabled(true);
             return true;
         }},

        {"LocalAuthAuthenticate", "Unimplemented: LocalAuthClient.authenticate",
         [] {
             auto r = runToEnd(client<LocalAuthClientKey>().authenticate("Unlock", {}));
             // The placeholder is a failure of kind `notAvailable`, not a success.
             return r && !r->ok() && r->error().kind == AuthKind::notAvailable;
         }},
        {"LocalAuthAuthenticateForSetup", "Unimplemented: LocalAuthClient.authenticateForSetup",
         [] {
             auto r = runToEnd(client<LocalAuthClientKey>().authenticateForSetup("Enable"));
             return r && !r->ok() && r->error().kind == AuthKind::notAvailable;
         }},
        {"LocalAuthIsAvailable", "Unimplemented: LocalAuthClient.isAvailable",
         [] {
             return client<LocalAuthClientKey>().isAvailable() == false;
         }},
        {"LocalAuthBiometryType", "Unimplemented: LocalAuthClient.biometryType",
         [] {
             return client<LocalAuthClientKey>().biometryType() == LocalAuthClient::BiometryType::none;
         }},

        {"LogFileCleanup", "Unimplemented: LogFileClient.cleanupOldLogs",
         [] {
             return runToEnd(client<LogFileClientKey>().cleanupOldLogs());
         }},
        {"LogFileExport", "Unimplemented: LogFileClient.exportLogs",
         [] {
             // The placeholder answers this path but must not create the file. If the file already
             // existed, the check cannot tell and passes.
             const bool existedBefore = std::filesystem::exists("/tmp/test.zip");
             auto r = runToEnd(client<LogFileClientKey>().exportLogs());
             const bool wroteNothing = existedBefore || !std::filesystem::exists("/tmp/test.zip");
             return r && r->ok() && r->value() == std::filesystem::path("/tmp/test.zip") && wroteNothing;
         }},

        {"ScreenPreventSleep", "Unimplemented: ScreenClient.preventSleep",
         [] {
             return runToEnd(client<ScreenClientKey>().preventSleep()) == Result<void, ScreenError>();
         }},
        {"ScreenPreventSleepWithDuration", "Unimplemented: ScreenClient.preventSleepWithDuration",
         [] {
             return runToEnd(client<ScreenClientKey>().preventSleepWithDuration(
                        SleepPreventionDuration::hour1)) == Result<void, ScreenError>();
         }},
        {"ScreenAllowSleep", "Unimplemented: ScreenClient.allowSleep",
         [] {
             return runToEnd(client<ScreenClientKey>().allowSleep()) == Result<void, ScreenError>();
         }},
        {"ScreenIsSleepPreventionActive", "Unimplemented: ScreenClient.isSleepPreventionActive",
         [] {
             return client<ScreenClientKey>().isSleepPreventionActive() == false;
         }},
        {"ScreenGetBrightness", "Unimplemented: ScreenClient.getBrightness",
         [] {
             auto r = runToEnd(client<ScreenClientKey>().getBrightness());
             return r && r->ok() && r->value() == 0.5f;
         }},
        {"ScreenSetBrightness", "Unimplemented: ScreenClient.setBrightness",
         [] {
             return runToEnd(client<ScreenClientKey>().setBrightness(0.2f)) == Result<void, ScreenError>();
         }},
        {"ScreenIsBrightnessControlAvailable", "Unimplemented: ScreenClient.isBrightnessControlAvailable",
         [] {
             return client<ScreenClientKey>().isBrightnessControlAvailable() == false;
         }},

        // The event tap's test value is a placeholder too: reaching the live one would grab the display.
        {"EventTapStartBlocking", "Unimplemented: EventTapClient.startBlocking",
         [] {
             return runToEnd(client<EventTapClientKey>().startBlocking()) == Result<void, EventTapError>();
         }},
        {"EventTapStopBlocking", "Unimplemented: EventTapClient.stopBlocking",
         [] {
             return runToEnd(client<EventTapClientKey>().stopBlocking()) == Result<void, EventTapError>();
         }},
        {"EventTapIsBlocking", "Unimplemented: EventTapClient.isBlocking",
         [] {
             return client<EventTapClientKey>().isBlocking() == false;
         }},
        {"EventTapIsTapEnabled", "Unimplemented: EventTapClient.isTapEnabled",
         [] {
             return client<EventTapClientKey>().isTapEnabled() == false;
         }},
        {"EventTapUnlockRequestStream", "Unimplemented: EventTapClient.unlockRequestStream",
         [] {
             // Both event streams come back already finished.
             return streamIsFinished(client<EventTapClientKey>().unlockRequestStream());
         }},
        {"EventTapEmergencyHotkeyStream", "Unimplemented: EventTapClient.emergencyHotkeyStream",
         [] {
             return streamIsFinished(client<EventTapClientKey>().emergencyHotkeyStream());
         }},
        {"EventTapUpdateEmergencyConfig", "Unimplemented: EventTapClient.updateEmergencyConfig",
         [] {
             client<EventTapClientKey>().updateEmergencyConfig(EmergencyHotkeyConfig{});
             return true;
         }},

        {"InputCaptureIsTrusted", "Unimplemented: InputCaptureClient.isTrusted",
         [] {
             return client<InputCaptureClientKey>().isTrusted() == false;
         }},
        {"InputCaptureKeyboardCanBreakGrabs", "Unimplemented: InputCaptureClient.keyboardCanBreakGrabs",
         [] {
             return client<InputCaptureClientKey>().keyboardCanBreakGrabs() == false;
         }},
    };
    return cases;
}

class ClientTestValue : public ::testing::TestWithParam<PlaceholderCase> {
protected:
    // `scope_` is declared after `values_`, so it installs values that are already built, for the
    // whole life of the test.
    std::shared_ptr<DependencyValues> values_ = std::make_shared<DependencyValues>(DependencyContext::test);
    DependencyScope scope_{values_};
};

TEST_P(ClientTestValue, ReportsTheOperationAndAnswersItsPlaceholder) {
    bool placeholder = false;
    // Needs exactly one non-fatal failure whose text contains the report; the assignment inside
    // the macro keeps the call's answer.
    EXPECT_NONFATAL_FAILURE(placeholder = GetParam().callAnswersPlaceholder(), GetParam().report);
    EXPECT_TRUE(placeholder);
}

// The case names become the test names, so gtest needs each to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Operations, ClientTestValue, ::testing::ValuesIn(placeholderCases()),
                         [](const ::testing::TestParamInfo<PlaceholderCase>& info) {
                             return std::string(info.param.name);
                         });

// The exact texts, and where a report points, need the messages themselves.
class ReportedIssues {
public:
    ReportedIssues()
        : previous_(setRuntimeIssueHandler([this](const std::string& message, const SourceLocation& where) {
              messages.push_back(message);
              files.push_back(std::filesystem::path(where.file).filename().string());
          })) {}
    // Putting the earlier handler back keeps later tests reporting as before.
    ~ReportedIssues() { setRuntimeIssueHandler(std::move(previous_)); }

    std::vector<std::string> messages;
    std::vector<std::string> files;

private:
    RuntimeIssueHandler previous_;
};

TEST(ClientTestValueReport, HotkeyClientUsesItsExactQuotedForm) {
    ReportedIssues issues;
    // Built directly from `testValue`, outside any dependency scope, so the messages come straight
    // to the captured handler.
    auto hotkey = HotkeyClient::testValue();
    hotkey.registerLockHotkey([] {});
    hotkey.unregisterAllHotkeys();
    EXPECT_EQ(issues.messages,
              (std::vector<std::string>{"Unimplemented: 'HotkeyClient.registerLockHotkey'",
                                        "Unimplemented: 'HotkeyClient.unregisterAllHotkeys'"}));
}

TEST(ClientTestValueReport, NamesWhereTheTestValueIsDefinedAndTheArguments) {
    ReportedIssues issues;
    auto keychain = KeychainClient::testValue();
    EXPECT_FALSE(keychain.existsSync("password"));
    auto screen = ScreenClient::testValue();
    // `has_value` only shows that the task finished; the report itself is checked below.
    EXPECT_TRUE(runToEnd(screen.preventSleepWithDuration(SleepPreventionDuration::minutes30)).has_value());

    ASSERT_EQ(issues.messages.size(), 2u);
    EXPECT_EQ(issues.files, (std::vector<std::string>{"KeychainClient.cpp", "ScreenClient.cpp"}));
    EXPECT_NE(issues.messages[0].find("KeychainClient.cpp"), std::string::npos) << issues.messages[0];
    EXPECT_NE(issues.messages[0].find("password"), std::string::npos) << issues.messages[0];
    // The `minutes30` duration appears as "30min" in the report.
    EXPECT_NE(issues.messages[1].find("30min"), std::string::npos) << issues.messages[1];
}

TEST(ClientTestValueReport, SetStringNamesTheKeyButNeverTheValue) {
    ReportedIssues issues;
    const std::string value = "Zq7!unusual-credential";
    // The value is an unusual string so that a match below can only come from the value itself.
    auto result = runToEnd(KeychainClient::testValue().setString("password", value));
    ASSERT_TRUE(result && result->ok());
    ASSERT_EQ(issues.messages.size(), 1u);
    EXPECT_NE(issues.messages[0].find("password"), std::string::npos);
    // Not printed on failure: the message would hold the value.
    EXPECT_EQ(issues.messages[0].find(value), std::string::npos);
}

}  // namespace
}  // namespace lumenvale
