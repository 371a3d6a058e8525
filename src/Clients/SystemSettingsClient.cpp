/*
 * Builds the test value of SystemSettingsClient, whose one operation only reports itself as
 * unimplemented when a test calls it.
 */
#include "Clients/SystemSettingsClient.h"

#include "Clients/Unimplemented.h"

namespace lumenvale {

SystemSettingsClient SystemSettingsClient::testValue() {
    return SystemSettingsClient{
        [] { reportUnimplemented("SystemSettingsClient.openAccessibilitySettings"); },
    };
}

}  // namespace lumenvale
