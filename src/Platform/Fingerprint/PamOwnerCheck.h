#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "Platform/Fingerprint/OwnerPrompt.h"

namespace lumenvale {

// Lets a running check end early: when the waiting task goes away, a prompt still waiting for the user is
// answered as cancelled. Also the monitor that the check's threads share.
class OwnerCheckCancellation {
public:
    void cancel();
    bool isCancelled() const;

    // Runs `change` under the lock and wakes the waiters.
    void update(const std::function<void()>& change);
    // Waits until `ready` (read under the lock) holds or the check is cancelled; returns `ready`.
    bool waitUntil(const std::function<bool()>& ready);
    // Runs `read` under the lock.
    void inspect(const std::function<void()>& read) const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool cancelled_ = false;
};

// Cancels the check when the awaiting task's frame goes away.
class OwnerCheckGuard {
public:
    explicit OwnerCheckGuard(std::shared_ptr<OwnerCheckCancellation> cancellation)
        : cancellation_(std::move(cancellation)) {}
    ~OwnerCheckGuard() { cancellation_->cancel(); }
    OwnerCheckGuard(const OwnerCheckGuard&) = delete;
    OwnerCheckGuard& operator=(const OwnerCheckGuard&) = delete;

private:
    std::shared_ptr<OwnerCheckCancellation> cancellation_;
};

// Verifies that the person at the machine is the logged-in user, through PAM's authentication stack for
// that user (the account password, or a fingerprint when the stack includes one). Blocking: run it on a
// worker thread. Prompts go to `prompter` on the GUI thread through `toGuiThread`.
class PamOwnerCheck {
public:
    struct Outcome {
        enum class Kind {
            success,
            cancelled,    // the user cancelled a prompt, or the check was cancelled
            unavailable,  // PAM could not be started for this user and service
            rejected,     // the stack refused the user (wrong password, unknown user, too many tries)
            failed,       // the stack itself failed (a module or conversation error)
        };
        Kind kind = Kind::failed;
        std::string description;  // PAM's text for `rejected` and `failed`
    };

    struct Options {
        // The PAM service; empty: "lumenvale" when the system has a stack for it, else "login".
        std::string service;
        // Where the service's stack is read from; empty: the system's (/etc/pam.d).
        std::string configDir;
    };

    using GuiPoster = std::function<void(std::function<void()> work)>;

    PamOwnerCheck(Options options, OwnerPrompter prompter, GuiPoster toGuiThread);

    Outcome run(const std::string& reason, const std::shared_ptr<OwnerCheckCancellation>& cancellation) const;

    static std::string defaultService();

private:
    Options options_;
    OwnerPrompter prompter_;
    GuiPoster toGuiThread_;
};

}  // namespace lumenvale
