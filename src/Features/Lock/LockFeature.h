#pragma once

#include <chrono>
#include <optional>
#include <variant>

#include "Clients/EventTapClient.h"
#include "Runtime/Effect.h"
#include "Runtime/Result.h"

namespace lumenvale {

class LockOverlayWindow;

// A small lock on its own: starts and stops input blocking and records since when it is locked. Nothing
// in the app composes it; the root feature's lock and unlock sequences do this work there, with the
// credential checks this one does not make.
struct LockFeature {
    struct State {
        bool isLocked = false;
        std::optional<std::chrono::system_clock::time_point> lockStartTime;
        LockOverlayWindow* overlayWindow = nullptr;  // a slot; no action sets or reads it

        bool operator==(const State&) const = default;
    };

    struct lockCompleted {
        Result<void, EventTapError> result;
        bool operator==(const lockCompleted&) const = default;
    };
    struct unlockCompleted {
        Result<void, EventTapError> result;
        bool operator==(const unlockCompleted&) const = default;
    };
    // Carried for a user that wants the overlay's look with the lock; the feature does nothing with it.
    struct showOverlay {
        bool isLocked = true;
        double opacity = 0.9;
        bool showTimer = true;
        bool showClock = true;
        bool operator==(const showOverlay&) const = default;
    };
    struct lockRequested {
        bool operator==(const lockRequested&) const = default;
    };
    struct unlockRequested {
        bool operator==(const unlockRequested&) const = default;
    };
    struct hideOverlay {
        bool operator==(const hideOverlay&) const = default;
    };

    using Action = std::variant<lockCompleted, unlockCompleted, showOverlay, lockRequested, unlockRequested,
                                hideOverlay>;

    Effect<Action> reduce(State& state, const Action& action);
};

}  // namespace lumenvale
