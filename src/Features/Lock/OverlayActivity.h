#pragma once

#include "Runtime/Time.h"

namespace lumenvale {

// When an overlay shows its unlock panel: from the first user activity until a once-a-second check finds
// `idleTimeout` or more without any.
class OverlayActivity {
public:
    OverlayActivity(Instant createdAt, Duration idleTimeout)
        : lastActivityTime_(createdAt), idleTimeout_(idleTimeout) {}

    // Answers whether the panel appears by this activity.
    bool record(Instant now) {
        lastActivityTime_ = now;
        if (showUnlockUI_) {
            return false;
        }
        showUnlockUI_ = true;
        return true;
    }
    // Answers whether the panel goes away at this check.
    bool tick(Instant now) {
        if (!showUnlockUI_ || now - lastActivityTime_ < idleTimeout_) {
            return false;
        }
        showUnlockUI_ = false;
        return true;
    }

    bool showUnlockUI() const { return showUnlockUI_; }
    Instant lastActivityTime() const { return lastActivityTime_; }

private:
    Instant lastActivityTime_;
    Duration idleTimeout_;
    bool showUnlockUI_ = false;
};

}  // namespace lumenvale
