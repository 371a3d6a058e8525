#pragma once

#include <functional>

namespace lumenvale {

// Where the user is sent to grant what locking needs. Here that is an X11 session: the live value (from
// the UI layer) shows the program's help on X11 sessions.
struct SystemSettingsClient {
    std::function<void()> openAccessibilitySettings;

    static SystemSettingsClient testValue();
};

struct SystemSettingsClientKey {
    using Value = SystemSettingsClient;
    static Value testValue() { return SystemSettingsClient::testValue(); }
    static const char* name() { return "systemSettingsClient"; }
};

}  // namespace lumenvale
