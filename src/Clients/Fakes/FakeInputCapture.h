#pragma once

#include <memory>

#include "Clients/InputCaptureClient.h"

namespace lumenvale {

// Whether input may be captured, as a flag, for feature tests. requestCapture answers like isTrusted and
// grants the capture when `grantOnRequest` is set.
class FakeInputCapture : public std::enable_shared_from_this<FakeInputCapture> {
public:
    static std::shared_ptr<FakeInputCapture> make(bool trusted = true) {
        auto fake = std::make_shared<FakeInputCapture>();
        fake->trusted = trusted;
        return fake;
    }

    InputCaptureClient client();

    bool trusted = true;
    bool grantOnRequest = false;
    bool keyboardCanBreakGrabs = false;
    int requests = 0;
};

}  // namespace lumenvale
