#pragma once

#include <memory>
#include <vector>

#include "Clients/Fakes/FakeSwitch.h"
#include "Clients/LaunchAtLoginClient.h"

namespace lumenvale {

// The start-at-login registration as a flag, for feature tests.
class FakeLaunchAtLogin : public std::enable_shared_from_this<FakeLaunchAtLogin> {
public:
    static std::shared_ptr<FakeLaunchAtLogin> make(bool enabled = false) {
        auto fake = std::make_shared<FakeLaunchAtLogin>();
        fake->enabled = enabled;
        return fake;
    }

    LaunchAtLoginClient client();

    bool enabled = false;
    // setEnabled does not take effect, so isEnabled disagrees with what was asked.
    FakeSwitch<> ignoreSetEnabled;

    std::vector<bool> requests;  // the arguments of setEnabled, in order
};

}  // namespace lumenvale
