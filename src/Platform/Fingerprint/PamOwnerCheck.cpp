/*
 * Confirms that the logged-in user is at the machine by running PAM's authentication for that user
 * on a worker thread. Each conversation message is forwarded to the GUI thread through the poster
 * and prompter. The worker blocks on the shared OwnerCheckCancellation until the user answers or
 * the check is cancelled. A Responder writes the answer into a per-prompt AnswerSlot under the
 * monitor's lock, and Conversation::ask reads it from there. converse is PAM's callback: it turns
 * message styles into OwnerPrompt kinds and builds the reply array that PAM takes over. run maps
 * the final PAM status to an Outcome.
 */
#include "Platform/Fingerprint/PamOwnerCheck.h"

#include <security/pam_appl.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

namespace lumenvale {

void OwnerCheckCancellation::cancel() {
    // Goes through update so that threads blocked in waitUntil wake and see the flag; setting it
    // without the notify would leave a pending ask asleep.
    update([this] { cancelled_ = true; });
}

bool OwnerCheckCancellation::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

void OwnerCheckCancellation::update(const std::function<void()>& change) {
    {
        std::lock_guard lock(mutex_);
        change();
    }
    // The change ran under the lock, so a waiter's predicate sees it whole; the notify comes after
    // the lock is released.
    changed_.notify_all();
}

bool OwnerCheckCancellation::waitUntil(const std::function<bool()>& ready) {
    std::unique_lock lock(mutex_);
    // A cancel wakes the wait even with no answer, but the result is `ready` itself, so an answer
    // that arrived just before the cancel still counts.
    changed_.wait(lock, [&] { return cancelled_ || ready(); });
    return ready();
}

void OwnerCheckCancellation::inspect(const std::function<void()>& read) const {
    std::lock_guard lock(mutex_);
    read();
}

namespace {

void wipe(std::string& secret) {
    // Zeroes the characters first, since clear alone would leave the old bytes in the buffer.
    secret.assign(secret.size(), '\0');
    secret.clear();
}

struct AnswerSlot {
    bool answered = false;
    std::optional<std::string> value;
};

// Delivers the user's answer once; when the last copy of the answer function goes away unanswered (the
// prompt was dropped, or never shown), it answers "cancelled" so the check never waits forever.
class Responder {
public:
    Responder(std::shared_ptr<OwnerCheckCancellation> monitor, std::shared_ptr<AnswerSlot> slot)
        : monitor_(std::move(monitor)), slot_(std::move(slot)) {}
    // A Responder dropped without an answer delivers nullopt here, so the worker waiting on the
    // slot always wakes.
    ~Responder() { deliver(std::nullopt); }
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;

    void deliver(std::optional<std::string> value) {
        monitor_->update([&] {
            // Only the first delivery is stored; a later one, including the destructor's nullopt
            // after a real answer, changes nothing.
            if (!slot_->answered) {
                slot_->answered = true;
                slot_->value = std::move(value);
            }
        });
        // Wipes whatever text is left in the local copy, such as a late answer that was not
        // stored.
        if (value) {
            wipe(*value);
        }
    }

private:
    std::shared_ptr<OwnerCheckCancellation> monitor_;
    std::shared_ptr<AnswerSlot> slot_;
};

struct Conversation {
    const OwnerPrompter* prompter = nullptr;
    const PamOwnerCheck::GuiPoster* toGuiThread = nullptr;
    std::string reason;
    std::shared_ptr<OwnerCheckCancellation> monitor;
    bool userCancelled = false;

    // Shows the prompt on the GUI thread and waits for the user's answer.
    std::optional<std::string> ask(OwnerPrompt::Kind kind, const char* message) {
        // Once the check is cancelled, no further prompts are shown and PAM gets a conversation
        // error at once.
        if (monitor->isCancelled()) {
            return std::nullopt;
        }
        // Each prompt gets a fresh slot, so an answer to an earlier prompt cannot satisfy this
        // one.
        auto slot = std::make_shared<AnswerSlot>();
        post(OwnerPrompt{kind, reason, message != nullptr ? message : ""},
             std::make_shared<Responder>(monitor, slot));
        // A false result means a cancel came before any answer. userCancelled stays false, and run
        // reports the cancel from the monitor instead.
        if (!monitor->waitUntil([&] { return slot->answered; })) {
            return std::nullopt;  // the check was cancelled
        }
        std::optional<std::string> answer;
        monitor->inspect([&] { answer = std::move(slot->value); });
        // An answered nullopt comes from the user's cancel or from a dropped prompt. It is
        // remembered so that run returns cancelled rather than failed.
        if (!answer) {
            userCancelled = true;
        }
        return answer;
    }

    void tell(OwnerPrompt::Kind kind, const char* message) {
        // Info and error messages take no answer, so the responder is null and the answer callback
        // ignores any call.
        post(OwnerPrompt{kind, reason, message != nullptr ? message : ""}, nullptr);
    }

    void post(OwnerPrompt prompt, std::shared_ptr<Responder> responder) {
        (*toGuiThread)([prompter = *prompter, prompt = std::move(prompt), responder = std::move(responder)] {
            prompter(prompt, [responder](std::optional<std::string> value) {
                if (responder) {
                    responder->deliver(std::move(value));
                }
            });
        });
    }
};

void freeReplies(pam_response* replies, int count) {
    for (int i = 0; i < count; ++i) {
        if (replies[i].resp != nullptr) {
            explicit_bzero(replies[i].resp, std::strlen(replies[i].resp));
            std::free(replies[i].resp);
        }
    }
    std::free(replies);
}

int converse(int count, const struct pam_message** messages, struct pam_response** responses, void* data) {
    auto* conversation = static_cast<Conversation*>(data);
    // Counts outside 1..PAM_MAX_NUM_MSG are refused before anything is allocated.
    if (count <= 0 || count > PAM_MAX_NUM_MSG) {
        return PAM_CONV_ERR;
    }
    // calloc leaves every resp null, so freeReplies can release a partly filled array; PAM
    // releases a successful array with free.
    auto* replies =
        static_cast<pam_response*>(std::calloc(static_cast<std::size_t>(count), sizeof(pam_response)));
    if (replies == nullptr) {
        return PAM_BUF_ERR;
    }
    for (int i = 0; i < count; ++i) {
        const pam_message* message = messages[i];
        switch (message->msg_style) {
            case PAM_PROMPT_ECHO_OFF:
            case PAM_PROMPT_ECHO_ON: {
                auto answer =
                    conversation->ask(message->msg_style == PAM_PROMPT_ECHO_OFF ? OwnerPrompt::Kind::secret
                                                                                : OwnerPrompt::Kind::visible,
                                      message->msg);
                if (!answer) {
                    freeReplies(replies, count);
                    return PAM_CONV_ERR;
                }
                // strdup gives PAM its own copy, and the local answer is wiped at once.
                replies[i].resp = strdup(answer->c_str());
                wipe(*answer);
                if (replies[i].resp == nullptr) {
                    freeReplies(replies, count);
                    return PAM_BUF_ERR;
                }
                break;
            }
            case PAM_TEXT_INFO:
                conversation->tell(OwnerPrompt::Kind::info, message->msg);
                break;
            case PAM_ERROR_MSG:
                conversation->tell(OwnerPrompt::Kind::error, message->msg);
                break;
            // An unknown message style fails the whole conversation and wipes the answers already
            // given.
            default:
                freeReplies(replies, count);
                return PAM_CONV_ERR;
        }
    }
    *responses = replies;
    // PAM owns the replies only on success; every failure path above frees them itself.
    return PAM_SUCCESS;
}

std::optional<std::string> currentUserName() {
    // If the entry does not fit in 16384 bytes, getpwuid_r returns an error and the check reports
    // unavailable.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_name == nullptr) {
        return std::nullopt;
    }
    return std::string(found->pw_name);
}

// These statuses mean the stack judged the user; any other failure status counts as a failure of
// the stack itself.
bool isRejection(int status) {
    switch (status) {
        case PAM_AUTH_ERR:
        case PAM_CRED_INSUFFICIENT:
        case PAM_AUTHINFO_UNAVAIL:
        case PAM_USER_UNKNOWN:
        case PAM_MAXTRIES:
        case PAM_PERM_DENIED:
        case PAM_ACCT_EXPIRED:
            return true;
        default:
            return false;
    }
}

}  // namespace

PamOwnerCheck::PamOwnerCheck(Options options, OwnerPrompter prompter, GuiPoster toGuiThread)
    : options_(std::move(options)), prompter_(std::move(prompter)), toGuiThread_(std::move(toGuiThread)) {}

std::string PamOwnerCheck::defaultService() {
    // A packaged stack of our own wins; every distribution has one for "login".
    for (const char* dir : {"/etc/pam.d", "/usr/lib/pam.d", "/usr/etc/pam.d"}) {
        std::error_code error;
        if (std::filesystem::exists(std::filesystem::path(dir) / "lumenvale", error)) {
            return "lumenvale";
        }
    }
    return "login";
}

PamOwnerCheck::Outcome PamOwnerCheck::run(const std::string& reason,
                                          const std::shared_ptr<OwnerCheckCancellation>& cancellation) const {
    using Kind = Outcome::Kind;
    const auto user = currentUserName();
    // Without a prompter, a GUI poster or a user name there is no way to converse, so PAM is never
    // started.
    if (!prompter_ || !toGuiThread_ || !user) {
        return {Kind::unavailable, {}};
    }
    Conversation conversation{&prompter_, &toGuiThread_, reason, cancellation, false};
    const pam_conv callbacks{&converse, &conversation};
    const std::string service = options_.service.empty() ? defaultService() : options_.service;

    pam_handle_t* handle = nullptr;
    // A non-empty configDir reads the service's stack from that folder through pam_start_confdir.
    int status = options_.configDir.empty() ? pam_start(service.c_str(), user->c_str(), &callbacks, &handle)
                                            : pam_start_confdir(service.c_str(), user->c_str(), &callbacks,
                                                                options_.configDir.c_str(), &handle);
    // pam_start can set a handle even when it fails, so the handle is ended here too.
    if (status != PAM_SUCCESS || handle == nullptr) {
        if (handle != nullptr) {
            pam_end(handle, status);
        }
        return {Kind::unavailable, {}};
    }
    // The X display stands for the terminal, as for other X programs that authenticate.
    if (const char* display = std::getenv("DISPLAY"); display != nullptr && *display != '\0') {
        pam_set_item(handle, PAM_TTY, display);
    }
    // An account without a password must not pass as verified.
    status = pam_authenticate(handle, PAM_DISALLOW_NULL_AUTHTOK);

    Outcome outcome;
    // Success is checked first, so a check that passes and is then cancelled still reports
    // success. A failure after any cancel reports cancelled, with no description.
    if (status == PAM_SUCCESS) {
        outcome.kind = Kind::success;
    } else if (conversation.userCancelled || cancellation->isCancelled()) {
        outcome.kind = Kind::cancelled;
    } else {
        outcome.kind = isRejection(status) ? Kind::rejected : Kind::failed;
        const char* text = pam_strerror(handle, status);
        outcome.description = text != nullptr ? text : "Authentication failed";
    }
    // pam_end gets the last status, so modules can clean up knowing how authentication ended.
    pam_end(handle, status);
    return outcome;
}

}  // namespace lumenvale
