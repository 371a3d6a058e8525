/*
 * Backs LaunchAtLoginClient with the XDG autostart entry: the getter reports isEnabled, and the
 * setter enables or disables the entry.
 */
#include "Platform/Autostart/LiveLaunchAtLoginClient.h"

#include "Platform/Autostart/AutostartEntry.h"
#include "Runtime/DependencyValues.h"
#include "Services/FileLog.h"

namespace lumenvale {

LaunchAtLoginClient makeLiveLaunchAtLoginClient() {
    return LaunchAtLoginClient{
        [] { return AutostartEntry::forRunningApp().isEnabled(); },
        [](bool enabled) {
            // Builds a fresh entry for each call, so the current environment and program path
            // apply; a failure is only logged and never reaches the caller.
            const auto entry = AutostartEntry::forRunningApp();
            const auto result = enabled ? entry.enable() : entry.disable();
            if (!result) {
                fileLog("Failed to set launch at login: " + result.error(), FileLogLevel::error);
            }
        },
    };
}

void registerLiveLaunchAtLoginClient() {
    DependencyValues::registerLiveValue<LaunchAtLoginClientKey>([] { return makeLiveLaunchAtLoginClient(); });
}

}  // namespace lumenvale
