/*
 * Serves capture permission from the fake's flags, counting each request.
 */
#include "Clients/Fakes/FakeInputCapture.h"

namespace lumenvale {

InputCaptureClient FakeInputCapture::client() {
    auto self = shared_from_this();
    return InputCaptureClient{
        [self] { return self->trusted; },
        [self] {
            ++self->requests;
            // Without grantOnRequest, a request only reports the current trust.
            if (self->grantOnRequest) {
                self->trusted = true;
            }
            return self->trusted;
        },
        [self] { return self->keyboardCanBreakGrabs; },
    };
}

}  // namespace lumenvale
