#pragma once

#include <optional>
#include <string>

namespace lumenvale {

// Why Qt could not start on an X11 display, said plainly and with where it looked (the DISPLAY variable);
// none when the display answers. Asked before the application object is made, which would otherwise abort
// with Qt's own message.
std::optional<std::string> x11DisplayProblem();

}  // namespace lumenvale
