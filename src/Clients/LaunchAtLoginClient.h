#pragma once

#include <functional>

namespace lumenvale {

// Start at login. The live value writes the XDG autostart entry.
struct LaunchAtLoginClient {
    std::function<bool()> isEnabled;
    std::function<void(bool)> setEnabled;

    static LaunchAtLoginClient testValue();
};

struct LaunchAtLoginClientKey {
    using Value = LaunchAtLoginClient;
    static Value testValue() { return LaunchAtLoginClient::testValue(); }
    static const char* name() { return "launchAtLoginClient"; }
};

}  // namespace lumenvale
