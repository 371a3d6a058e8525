#pragma once

#include "Clients/LaunchAtLoginClient.h"

namespace lumenvale {

// Launch at login through the XDG autostart entry of the running app. Both operations block their caller
// for a small file operation; the place is read from the environment at every call.
LaunchAtLoginClient makeLiveLaunchAtLoginClient();

// Makes makeLiveLaunchAtLoginClient() the live value of LaunchAtLoginClientKey. Called once at start-up.
void registerLiveLaunchAtLoginClient();

}  // namespace lumenvale
