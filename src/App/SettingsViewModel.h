#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "App/AppFeature.h"
#include "Features/Settings/CredentialSetupFeature.h"
#include "Runtime/Spawn.h"
#include "Runtime/Store.h"

namespace lumenvale {

// What the settings window shows, without any widget: while its first security check runs, a progress
// view; while no unlock method is configured, the first-run PIN set-up over a set-up store of its own;
// otherwise the settings page. A check that could not read the keyring (and found nothing else configured)
// shows an error with a retry instead of the set-up: a keyring that merely refused a read must never open
// the way to a PIN set without the current one. Main thread only.
class SettingsViewModel {
public:
    enum class Content { checking, checkFailed, initialPINSetup, page };
    using SetupStore = Store<CredentialSetupFeature>;

    // What one check found. A credential is present, absent, or unknown (none) when its read failed.
    struct SecurityStatus {
        std::optional<bool> hasPIN;
        std::optional<bool> hasPassword;
        bool touchIDEnabled = false;
        bool touchIDUsable = false;     // asked only while enabled
        std::string readError;          // the first failed read's description
        bool noKeyringService = false;  // the first failed read found no keyring service at all

        bool isConfigured() const {
            return hasPIN == true || hasPassword == true || (touchIDEnabled && touchIDUsable);
        }
        bool couldNotRead() const { return !hasPIN || !hasPassword; }
        bool operator==(const SecurityStatus&) const = default;
    };

    // `root` is the app's root store: its executor and dependencies serve the check and the set-up store,
    // and it receives `checkUnlockMethodConfiguration` when a check disagrees with it and when the set-up
    // completes.
    explicit SettingsViewModel(Store<AppFeature>& root);
    ~SettingsViewModel();
    SettingsViewModel(const SettingsViewModel&) = delete;
    SettingsViewModel& operator=(const SettingsViewModel&) = delete;

    Content content() const;
    bool isCheckingSecurityStatus() const { return isCheckingSecurityStatus_; }
    bool needsInitialPINSetup() const { return needsInitialPINSetup_; }
    bool securityCheckFailed() const { return securityCheckFailed_; }
    const std::string& securityCheckError() const { return securityCheckError_; }
    // The failed check found no keyring service on the session bus: unlocking a keyring would not help.
    bool keyringServiceMissing() const { return keyringServiceMissing_; }
    // Some check has not answered yet.
    bool isCheckRunning() const { return runningChecks_ > 0; }
    const std::shared_ptr<SetupStore>& initialPINSetupStore() const { return initialPINSetupStore_; }

    // Reads the PIN's and the password's presence (one after the other), the fingerprint switch, and the
    // reader's availability only while the switch is on; then decides the content. A check that was
    // started runs to its end and writes its answer. A check that decides otherwise than the root's last
    // answer has the root check its configuration again: the root must not keep an answer that a locked
    // keyring gave it, or lock without a method.
    void checkSecurityStatus();
    // The first-run set-up is over (saved, confirmed or cancelled): the page follows, the set-up store is
    // released, and the root re-reads the configuration. Runs no check.
    void completeInitialPINSetup();

    // Told after every change of what the model holds.
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

private:
    void apply(const SecurityStatus& status);
    void changed();

    Store<AppFeature>& root_;
    bool isCheckingSecurityStatus_ = true;
    bool needsInitialPINSetup_ = false;
    bool securityCheckFailed_ = false;
    std::string securityCheckError_;
    bool keyringServiceMissing_ = false;
    std::shared_ptr<SetupStore> initialPINSetupStore_;
    int runningChecks_ = 0;
    std::vector<TaskHandle> checks_;
    std::function<void()> onChange_;
};

}  // namespace lumenvale
