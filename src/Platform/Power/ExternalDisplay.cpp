/*
 * Scans the DRM sysfs connector folders for one whose status reads "connected" and whose type is
 * not a built-in panel.
 */
#include "Platform/Power/ExternalDisplay.h"

#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace lumenvale {

namespace {

bool isBuiltIn(std::string_view connector) {
    for (std::string_view panel : {"eDP", "LVDS", "DSI"}) {
        if (connector.substr(0, panel.size()) == panel) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool detectExternalDisplay(const std::filesystem::path& drmRoot) {
    std::error_code error;
    // A folder that cannot be opened, or an iteration error, ends the loop, so the result is false
    // unless a match came first.
    for (std::filesystem::directory_iterator it(drmRoot, error), end; !error && it != end;
         it.increment(error)) {
        // Connectors are named card<N>-<type>-<index>; the cards themselves have no dash.
        const std::string name = it->path().filename().string();
        const auto dash = name.find('-');
        if (name.rfind("card", 0) != 0 || dash == std::string::npos) {
            continue;
        }
        std::ifstream status(it->path() / "status");
        std::string state;
        // Example: "card0-HDMI-A-1" gives "HDMI-A-1", which is not built in; "card1-eDP-1" gives
        // "eDP-1", which isBuiltIn matches by prefix.
        if (status && std::getline(status, state) && state == "connected" &&
            !isBuiltIn(name.substr(dash + 1))) {
            return true;
        }
    }
    return false;
}

}  // namespace lumenvale
