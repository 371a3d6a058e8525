/*
 * Records every OverlayFocusClient call in order, with the token for biometric begin and end, and
 * prints calls by operation name for test messages; callsOf filters that record.
 */
#include "Clients/Fakes/FakeOverlayFocus.h"

namespace lumenvale {

std::ostream& operator<<(std::ostream& out, const FakeOverlayFocus::Call& call) {
    // Indexed by the Operation value, so the order must match the enum's.
    static const char* const names[] = {"activateApplication", "isApplicationActive", "restoreFocus",
                                        "beginBiometricAuth", "endBiometricAuth"};
    out << names[static_cast<int>(call.operation)];
    if (call.operation == FakeOverlayFocus::Operation::beginBiometricAuth ||
        call.operation == FakeOverlayFocus::Operation::endBiometricAuth) {
        out << "(" << call.token << ")";
    }
    return out;
}

OverlayFocusClient FakeOverlayFocus::client() {
    auto self = shared_from_this();
    OverlayFocusClient client;
    client.activateApplication = [self] {
        self->calls.push_back({Operation::activateApplication});
    };
    client.isApplicationActive = [self] {
        self->calls.push_back({Operation::isApplicationActive});
        // Zero answers true. A positive count answers false and counts down, so 2 gives false,
        // false, then true. A negative count answers false without ever changing.
        if (self->inactiveAnswers == 0) {
            return true;
        }
        if (self->inactiveAnswers > 0) {
            --self->inactiveAnswers;
        }
        return false;
    };
    client.restoreFocus = [self] {
        self->calls.push_back({Operation::restoreFocus});
    };
    // Each begin bumps the generation and hands it out as the token: the first call returns 1, the
    // second 2.
    client.beginBiometricAuth = [self] {
        ++self->generation;
        self->inFlight = true;
        self->calls.push_back({Operation::beginBiometricAuth, self->generation});
        return self->generation;
    };
    client.endBiometricAuth = [self](std::int64_t token) {
        self->calls.push_back({Operation::endBiometricAuth, token});
        // Only the latest token clears inFlight; ending token 1 after token 2 was issued leaves
        // the request in flight.
        if (token == self->generation) {
            self->inFlight = false;
        }
    };
    return client;
}

std::vector<FakeOverlayFocus::Call> FakeOverlayFocus::callsOf(Operation operation) const {
    std::vector<Call> found;
    for (const Call& call : calls) {
        if (call.operation == operation) {
            found.push_back(call);
        }
    }
    return found;
}

}  // namespace lumenvale
