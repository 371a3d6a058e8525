/*
 * Builds the test launch-at-login client: isEnabled reports itself and answers false, and
 * setEnabled reports the requested value as "true" or "false".
 */
#include "Clients/LaunchAtLoginClient.h"

#include "Clients/Unimplemented.h"

namespace lumenvale {

LaunchAtLoginClient LaunchAtLoginClient::testValue() {
    return LaunchAtLoginClient{
        [] {
            reportUnimplemented("LaunchAtLoginClient.isEnabled");
            return false;
        },
        [](bool enabled) { reportUnimplemented("LaunchAtLoginClient.setEnabled", enabled ? "true" : "false"); },
    };
}

}  // namespace lumenvale
