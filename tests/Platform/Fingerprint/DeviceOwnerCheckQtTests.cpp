/*
 * Tests the device-owner password check that comes before fingerprint setup, using PAM stacks
 * written into a scratch folder. A shell script run by pam_exec accepts one fixed password, so no
 * real account is needed. A fake dialog answers the prompts as each case says and records what it
 * was shown and on which thread. Each case checks the result, the error kind and message, the log
 * lines and the list of prompts. Two more tests cover a client with no dialog at all and
 * cancelling the check while it waits for an answer.
 */
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <security/pam_appl.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Fingerprint/LiveLocalAuthClient.h"
#include "Platform/Fingerprint/PamOwnerCheck.h"
#include "Platform/QtMainExecutor.h"
#include "Runtime/Spawn.h"
#include "support/TestFiles.h"
#include "support/LogCapture.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;
using testing::LogCapture;
using AuthError = LocalAuthClient::AuthError;
using AuthResult = Result<bool, AuthError>;

constexpr const char* kReason = "Verify to enable Touch ID for Lumenvale";
constexpr const char* kPassword = "correct horse";

// Runs the Qt event loop in 10 ms slices until `done` holds or `limit` runs out; a timeout does
// not fail on its own, so callers check the result.
void spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    QDeadlineTimer deadline(limit);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path) << text;
}

// PAM stacks of our own, so the test needs no account password: a script stands in for the password
// check. It reads the typed password (followed by a NUL) on stdin.
class PamStacks {
public:
    PamStacks() {
        // pam_exec with expose_authtok hands the password to the script on stdin with a NUL after
        // it; `tr -d '\000'` strips the NUL, and the script's exit status is the result of the
        // comparison.
        const auto check = folder_.path() / "check-password";
        writeFile(check, std::string("#!/bin/sh\n[ \"$(tr -d '\\000')\" = '") + kPassword + "' ]\n");
        // Owner read, write and execute, so pam_exec can run the script.
        std::filesystem::permissions(check, std::filesystem::perms::owner_all);
        // If the script succeeds, `success=done` ends the stack with success. Any other result is
        // ignored and falls through to pam_deny, which fails it.
        const std::string passwordCheck =
            "auth [success=done default=ignore] pam_exec.so quiet expose_authtok " + check.string() + "\n" +
            "auth requisite pam_deny.so\n";
        writeFile(folder_.path() / "password", passwordCheck);
        // pam_echo sends an info message before the password prompt, which produces the
        // info-then-secret sequence.
        writeFile(folder_.path() / "message-first",
                  "auth optional pam_echo.so Touch the fingerprint reader\n" + passwordCheck);
        // A required module that always fails, without ever asking for anything.
        writeFile(folder_.path() / "broken", "auth required pam_exec.so quiet /bin/false\n");
    }
    std::string dir() const { return folder_.path().string(); }

private:
    testing::ScratchFolder folder_;
};

// `drop` means the dialog never calls `answer`.
enum class Reply { password, wrongPassword, cancel, drop };

struct Shown {
    OwnerPrompt::Kind kind;
    std::string reason;
    std::string message;
    bool operator==(const Shown&) const = default;
};

// Lets gtest print a Shown when an expectation fails.
void PrintTo(const Shown& shown, std::ostream* out) {
    *out << static_cast<int>(shown.kind) << " \"" << shown.message << "\" for \"" << shown.reason << "\"";
}

// A password dialog that answers as told and remembers what it was asked, on which thread.
struct FakeDialog {
    Reply reply = Reply::password;
    std::vector<Shown> shown;
    bool offGuiThread = false;

    OwnerPrompter prompter() {
        return [this](const OwnerPrompt& prompt, std::function<void(std::optional<std::string>)> answer) {
            // Once any prompt has arrived off the GUI thread, the flag stays set.
            offGuiThread = offGuiThread || QThread::currentThread() != QCoreApplication::instance()->thread();
            shown.push_back({prompt.kind, prompt.reason, prompt.message});
            // Info and error messages are only recorded; only secret and visible prompts expect an
            // answer.
            if (prompt.kind != OwnerPrompt::Kind::secret && prompt.kind != OwnerPrompt::Kind::visible) {
                return;
            }
            switch (reply) {
                case Reply::password:
                    answer(kPassword);
                    break;
                case Reply::wrongPassword:
                    answer("not the password");
                    break;
                case Reply::cancel:
                    answer(std::nullopt);
                    break;
                case Reply::drop:
                    break;
            }
        };
    }
};

// Runs the setup check on a Qt executor and spins the event loop until it completes; it returns
// nullopt if 20 s pass without a result.
std::optional<AuthResult> runSetupCheck(const LocalAuthClient& client) {
    auto executor = std::make_shared<QtMainExecutor>();
    std::optional<AuthResult> result;
    TaskHandle handle = spawn(
        executor, [&client] { return client.authenticateForSetup(kReason); },
        [&](AuthResult value) { result.emplace(value); });
    spinUntil([&] { return result.has_value(); });
    return result;
}

std::string pamText(int status) {
    // pam_strerror with a null handle gives the standard text for a status, which is the text the
    // client is expected to pass on.
    return pam_strerror(nullptr, status);
}

struct OwnerCase {
    const char* name;
    const char* stack;
    Reply reply;
    bool expectSuccess;
    std::optional<AuthError::Kind> error;
    int pamStatus;          // for `failed`: the PAM status whose text is the message
    const char* logPrefix;  // "" for no line
    std::vector<OwnerPrompt::Kind> shownKinds;
};

void PrintTo(const OwnerCase& c, std::ostream* out) {
    *out << c.name;
}

class DeviceOwnerCheck : public ::testing::TestWithParam<OwnerCase> {};

TEST_P(DeviceOwnerCheck, AsksThroughTheDialogAndMapsTheAnswer) {
    const auto& c = GetParam();
    PamStacks stacks;
    FakeDialog dialog;
    dialog.reply = c.reply;
    LocalAuthOptions options;
    options.ownerPrompter = dialog.prompter();
    options.pamService = c.stack;
    options.pamConfigDir = stacks.dir();
    LogCapture logs;

    const auto result = runSetupCheck(makeLiveLocalAuthClient(options));

    ASSERT_TRUE(result.has_value());
    std::vector<LogCapture::Line> lines;
    if (c.expectSuccess) {
        EXPECT_EQ(*result, AuthResult(true));
    } else if (*c.error == AuthError::Kind::failed) {
        EXPECT_EQ(*result, AuthResult::failure(AuthError{AuthError::Kind::failed, pamText(c.pamStatus)}));
        // For `failed`, the client logs one error line: the case's prefix followed by the PAM
        // text.
        lines.push_back({FileLogLevel::error, c.logPrefix + pamText(c.pamStatus)});
    } else {
        EXPECT_EQ(*result, AuthResult::failure(AuthError{*c.error, {}}));
    }
    EXPECT_EQ(logs.lines(), lines) << logs;

    std::vector<Shown> expectedShown;
    for (const auto kind : c.shownKinds) {
        // pam_echo's info prompt carries its echoed text; a secret prompt is PAM's own "Password:
        // " prompt.
        expectedShown.push_back(
            {kind, kReason, kind == OwnerPrompt::Kind::info ? "Touch the fingerprint reader" : "Password: "});
    }
    EXPECT_EQ(dialog.shown, expectedShown);
    EXPECT_FALSE(dialog.offGuiThread) << "prompts belong on the GUI thread";
}

using Kind = OwnerPrompt::Kind;

INSTANTIATE_TEST_SUITE_P(
    Platform, DeviceOwnerCheck,
    ::testing::Values(
        OwnerCase{"RightPassword", "password", Reply::password, true, std::nullopt, 0, "", {Kind::secret}},
        OwnerCase{"WrongPassword",
                  "password",
                  Reply::wrongPassword,
                  false,
                  AuthError::Kind::failed,
                  PAM_AUTH_ERR,
                  "Authentication failed: ",
                  {Kind::secret}},
        OwnerCase{"UserCancels",
                  "password",
                  Reply::cancel,
                  false,
                  AuthError::Kind::userCancel,
                  0,
                  "",
                  {Kind::secret}},
        OwnerCase{"DialogDroppedUnanswered",
                  "password",
                  Reply::drop,
                  false,
                  AuthError::Kind::userCancel,
                  0,
                  "",
                  {Kind::secret}},
        OwnerCase{"StackMessageIsShownFirst",
                  "message-first",
                  Reply::password,
                  true,
                  std::nullopt,
                  0,
                  "",
                  {Kind::info, Kind::secret}},
        OwnerCase{"BrokenStack",
                  "broken",
                  Reply::password,
                  false,
                  AuthError::Kind::failed,
                  PAM_SYSTEM_ERR,
                  "Authentication error: ",
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeviceOwnerCheckSetup, WithoutADialogItIsNotAvailable) {
    LogCapture logs;
    // Default options have no owner prompter, so the client reports notAvailable and logs one
    // error.
    const auto result = runSetupCheck(makeLiveLocalAuthClient({}));
    EXPECT_EQ(result,
              std::optional<AuthResult>(AuthResult::failure(AuthError{AuthError::Kind::notAvailable, {}})));
    EXPECT_EQ(logs.lines(),
              (std::vector<LogCapture::Line>{{FileLogLevel::error, "Device authentication not available"}}));
}

// The waiting task goes away while the dialog is open: the PAM thread must not wait for an answer forever.
TEST(DeviceOwnerCheckSetup, CancellingReleasesTheWaitingCheck) {
    PamStacks stacks;
    std::function<void(std::optional<std::string>)> keptAnswer;
    // The prompter only keeps the answer callback and never calls it, so the check waits; the
    // third argument posts work onto the Qt main thread through a queued call.
    const PamOwnerCheck check(
        {"password", stacks.dir()},
        [&](const OwnerPrompt&, std::function<void(std::optional<std::string>)> answer) {
            keptAnswer = std::move(answer);
        },
        [](std::function<void()> work) {
            QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection);
        });
    auto cancellation = std::make_shared<OwnerCheckCancellation>();
    // The check runs on its own thread, while this thread keeps the event loop running so the
    // queued prompt can be delivered.
    auto outcome = std::async(std::launch::async, [&] { return check.run(kReason, cancellation); });

    spinUntil([&] { return static_cast<bool>(keptAnswer); });
    ASSERT_TRUE(keptAnswer) << "the dialog was never asked";
    // Cancelling has to wake the waiting check without any answer; it must finish within 10 s and
    // report `cancelled`.
    cancellation->cancel();
    ASSERT_EQ(outcome.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(outcome.get().kind, PamOwnerCheck::Outcome::Kind::cancelled);
    // Called after the check has returned; nothing must be waiting for it any more.
    keptAnswer(kPassword);  // a late answer goes nowhere
}

}  // namespace
}  // namespace lumenvale
