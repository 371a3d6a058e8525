#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "Clients/OverlayFocusClient.h"

namespace lumenvale {

// The application and the overlay manager as a fingerprint request sees them, recording every call in
// order. The application becomes active after `inactiveAnswers` more questions; tokens count up from 1 as
// the manager's generation does. Main thread only.
class FakeOverlayFocus : public std::enable_shared_from_this<FakeOverlayFocus> {
public:
    enum class Operation {
        activateApplication,
        isApplicationActive,
        restoreFocus,
        beginBiometricAuth,
        endBiometricAuth
    };
    struct Call {
        Operation operation;
        std::int64_t token = 0;  // of begin (the one returned) and end (the one handed back)
        bool operator==(const Call&) const = default;
        friend std::ostream& operator<<(std::ostream& out, const Call& call);
    };

    static std::shared_ptr<FakeOverlayFocus> make() { return std::make_shared<FakeOverlayFocus>(); }

    OverlayFocusClient client();

    // How many more times isApplicationActive answers false; a negative number: always.
    int inactiveAnswers = 0;
    std::int64_t generation = 0;
    bool inFlight = false;
    std::vector<Call> calls;

    std::vector<Call> callsOf(Operation operation) const;
};

}  // namespace lumenvale
