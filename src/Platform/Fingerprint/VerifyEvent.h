#pragma once

#include <string>

namespace lumenvale {

// What the waiting verification hears: a VerifyStatus from fprintd, or that its time is up.
struct VerifyEvent {
    enum class Kind { status, timedOut };
    Kind kind = Kind::status;
    std::string result;  // "verify-match", "verify-no-match", … for `status`
    bool done = false;   // fprintd ended this verification
};

}  // namespace lumenvale
