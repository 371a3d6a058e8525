#include "App/LiveSystemSettingsClient.h"

#include "App/X11SessionHelp.h"

namespace lumenvale {

// Answers the request for system settings by showing the program's own X11 session help window.
SystemSettingsClient makeLiveSystemSettingsClient() {
    return SystemSettingsClient{[] {
        X11SessionHelp::present();
    }};
}

}  // namespace lumenvale
