#pragma once

#include <filesystem>
#include <optional>

#include "Clients/SystemSettingsClient.h"

namespace lumenvale {

// Where to send the user who needs an X11 session: the README's section on X11 sessions.
SystemSettingsClient makeLiveSystemSettingsClient();

// The README beside an installed program (<prefix>/share/doc/lumenvale/README.md next to <prefix>/bin), else
// the one of the source tree the program was built from; none when neither exists.
std::optional<std::filesystem::path> findReadme(const std::filesystem::path& executable);

}  // namespace lumenvale
