/*
 * Serves the start-at-login flag and logs each setEnabled argument.
 */
#include "Clients/Fakes/FakeLaunchAtLogin.h"

namespace lumenvale {

LaunchAtLoginClient FakeLaunchAtLogin::client() {
    auto self = shared_from_this();
    return LaunchAtLoginClient{
        [self] { return self->enabled; },
        [self](bool enabled) {
            self->requests.push_back(enabled);
            // The request is logged even when ignoreSetEnabled keeps the flag unchanged.
            if (!self->ignoreSetEnabled.fires()) {
                self->enabled = enabled;
            }
        },
    };
}

}  // namespace lumenvale
