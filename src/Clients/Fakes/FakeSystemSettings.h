#pragma once

#include <memory>

#include "Clients/SystemSettingsClient.h"

namespace lumenvale {

// Counts how often the user would have been sent to the session help.
class FakeSystemSettings : public std::enable_shared_from_this<FakeSystemSettings> {
public:
    static std::shared_ptr<FakeSystemSettings> make() { return std::make_shared<FakeSystemSettings>(); }

    SystemSettingsClient client() {
        auto self = shared_from_this();
        return SystemSettingsClient{[self] {
            ++self->opens;
        }};
    }

    int opens = 0;
};

}  // namespace lumenvale
