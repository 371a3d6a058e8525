/*
 * Decides what the settings window shows from a security check that runs as a task.
 * checkSecurityStatus spawns readSecurityStatus on the root store's shared executor, using clients
 * taken from the root's dependencies. Each answer passes through apply, which sets the flags
 * content() reads and notifies the onChange listener. Checks may overlap: runningChecks_ counts
 * those not yet answered, and each answer is applied as it arrives, so the last one to finish
 * decides.
 */
#include "App/SettingsViewModel.h"

#include <utility>

#include "Clients/KeychainClient.h"
#include "Clients/LocalAuthClient.h"
#include "Runtime/Background.h"
#include "Runtime/DependencyValues.h"
#include "Services/FileLog.h"
#include "Services/UserDefaults.h"

namespace lumenvale {
namespace {

using Status = SettingsViewModel::SecurityStatus;

Task<Status> readSecurityStatus(KeychainClient keychain, LocalAuthClient localAuth,
                                std::shared_ptr<UserDefaults> defaults) {
    Status status;
    // Turns a read into present, absent or unknown. Only the first failure sets the error and the
    // no-service flag, and later failures are only logged. If the PIN read finds no service and
    // the password read then fails too, both fields describe the PIN read.
    auto note = [&status](const Result<bool, KeychainError>& read) -> std::optional<bool> {
        if (read.ok()) {
            return read.value();
        }
        if (status.readError.empty()) {
            status.readError = read.error().description();
            status.noKeyringService = read.error().isServiceUnavailable();
        }
        fileLog("🔐 Settings security check could not read the keychain: " + read.error().logText(),
                FileLogLevel::warning);
        return std::nullopt;
    };
    status.hasPIN = note(co_await keychain.isStored("pin"));
    status.hasPassword = note(co_await keychain.isStored("password"));
    // Missing defaults count as a switched-off fingerprint setting.
    status.touchIDEnabled = defaults && defaults->boolean(defaultsKey::touchIDEnabled);
    // Usability is asked only when the setting is on and the client supplies an availability
    // function. Otherwise touchIDUsable stays false.
    if (status.touchIDEnabled && localAuth.isAvailable) {
        // The fingerprint service may block on the system bus: asked off the main thread.
        status.touchIDUsable =
            co_await background([isAvailable = localAuth.isAvailable] { return isAvailable(); });
    }
    co_return status;
}

}  // namespace

SettingsViewModel::SettingsViewModel(Store<AppFeature>& root) : root_(root) {}

SettingsViewModel::~SettingsViewModel() {
    checks_.clear();
}

// Checking takes precedence over a failure, and a failure over the set-up. The set-up also needs
// its store, or the page shows.
SettingsViewModel::Content SettingsViewModel::content() const {
    if (isCheckingSecurityStatus_) {
        return Content::checking;
    }
    if (securityCheckFailed_) {
        return Content::checkFailed;
    }
    if (needsInitialPINSetup_ && initialPINSetupStore_) {
        return Content::initialPINSetup;
    }
    return Content::page;
}

void SettingsViewModel::checkSecurityStatus() {
    // Handles of finished checks are dropped, so repeated retries do not grow the list.
    std::erase_if(checks_, [](const TaskHandle& handle) { return !handle.isRunning(); });
    const auto& dependencies = root_.dependencies();
    DependencyScope scope(dependencies);
    ++runningChecks_;
    checks_.push_back(spawn(
        root_.effects().sharedExecutor(),
        [keychain = dependencies->get<KeychainClientKey>(),
         localAuth = dependencies->get<LocalAuthClientKey>(),
         defaults = dependencies->get<UserDefaultsKey>()] {
            return readSecurityStatus(keychain, localAuth, defaults);
        },
        [this](Status status) {
            --runningChecks_;
            apply(status);
        }));
    // Notified at the start as well, so the view can disable the retry button while this check
    // runs.
    changed();
}

void SettingsViewModel::apply(const SecurityStatus& status) {
    const bool configured = status.isConfigured();
    // Only a check that could read both credentials may conclude that nothing is configured.
    securityCheckFailed_ = !configured && status.couldNotRead();
    securityCheckError_ = securityCheckFailed_ ? status.readError : std::string();
    keyringServiceMissing_ = securityCheckFailed_ && status.noKeyringService;
    // A failed check leaves the earlier set-up decision and its store as they were.
    if (!securityCheckFailed_) {
        needsInitialPINSetup_ = !configured;
        // The set-up store is made once and reused across checks, so a set-up in progress survives
        // a re-check.
        if (needsInitialPINSetup_ && !initialPINSetupStore_) {
            initialPINSetupStore_ = std::make_shared<SetupStore>(
                CredentialSetupFeature::State(UnlockMethod::pin, false), CredentialSetupFeature{},
                root_.effects().sharedExecutor(), root_.dependencies());
        }
    }
    // Cleared by every answer, failed or not, so the checking view appears only before the first
    // answer.
    isCheckingSecurityStatus_ = false;
    changed();
    // A failed check never sends. A successful one sends only when it disagrees with the root's
    // current answer.
    if (!securityCheckFailed_ && configured != root_.state().hasConfiguredUnlockMethod) {
        root_.send(AppFeature::checkUnlockMethodConfiguration{});
    }
}

// Resetting the store makes render drop the set-up view and show the page.
void SettingsViewModel::completeInitialPINSetup() {
    needsInitialPINSetup_ = false;
    initialPINSetupStore_.reset();
    root_.send(AppFeature::checkUnlockMethodConfiguration{});
    changed();
}

void SettingsViewModel::changed() {
    if (onChange_) {
        onChange_();
    }
}

}  // namespace lumenvale
