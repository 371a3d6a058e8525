#pragma once

#include <functional>

namespace lumenvale {

// Whether this session lets us capture all input: an X11 session (not Wayland, not XWayland) with a
// display we can grab. It plays the part of the accessibility trust check; `requestCapture` is where the
// user would be asked, which on X11 needs nothing.
struct InputCaptureClient {
    std::function<bool()> isTrusted;
    std::function<bool()> requestCapture;  // asks (where that means anything) and answers like isTrusted
    // Whether the keyboard map binds keys that make the X server drop any client's grabs or close its
    // connection (the keyboard option grab:break_actions): a lock is refused while it does.
    std::function<bool()> keyboardCanBreakGrabs;

    static InputCaptureClient testValue();
};

struct InputCaptureClientKey {
    using Value = InputCaptureClient;
    static Value testValue() { return InputCaptureClient::testValue(); }
    static const char* name() { return "inputCaptureClient"; }
};

}  // namespace lumenvale
