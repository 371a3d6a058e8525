#pragma once

#include "Clients/SystemSettingsClient.h"

namespace lumenvale {

// Where to send the user who needs an X11 session: the program's own help window on X11 sessions.
SystemSettingsClient makeLiveSystemSettingsClient();

}  // namespace lumenvale
