#pragma once

#include <functional>
#include <optional>
#include <string>

namespace lumenvale {

// What the device-owner check needs the user to see or answer, as the system's authentication stack asks
// for it ("Password: ", "Place your finger on the fingerprint reader").
struct OwnerPrompt {
    enum class Kind {
        secret,   // an answer typed without echo (the account password)
        visible,  // an answer typed with echo
        info,     // a message; no answer
        error,    // an error message; no answer
    };
    Kind kind = Kind::secret;
    std::string reason;   // why the app asks, e.g. "Verify to enable fingerprint unlock for Lumenvale"
    std::string message;  // the stack's own text
};

// Shows a prompt on the GUI thread. For `secret` and `visible`, `answer` must be called once, from any
// thread, with none when the user cancels; dropping it unanswered counts as a cancel. The answer is a
// secret: never log or keep it.
using OwnerPrompter =
    std::function<void(const OwnerPrompt& prompt, std::function<void(std::optional<std::string>)> answer)>;

}  // namespace lumenvale
