/*
 * Supplies the test value of InputCaptureClient: each check reports itself as unimplemented and
 * answers false, so an unprepared test sees capture neither trusted nor granted and no
 * grab-breaking keys.
 */
#include "Clients/InputCaptureClient.h"

#include "Clients/Unimplemented.h"

namespace lumenvale {

InputCaptureClient InputCaptureClient::testValue() {
    return InputCaptureClient{
        [] {
            reportUnimplemented("InputCaptureClient.isTrusted");
            return false;
        },
        [] {
            reportUnimplemented("InputCaptureClient.requestCapture");
            return false;
        },
        [] {
            reportUnimplemented("InputCaptureClient.keyboardCanBreakGrabs");
            return false;
        },
    };
}

}  // namespace lumenvale
