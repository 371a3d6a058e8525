#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumenvale {

// The Exec key of a Desktop Entry file, as the Desktop Entry rules write it: each argument quoted when it
// holds a reserved character (with ", `, $ and \ escaped inside the quotes), % doubled, and then the
// whole value escaped as a string value (\\, \n, \t, \r).
struct DesktopEntryExec {
    // The value of an Exec key that runs `arguments` (the program first).
    static std::string format(const std::vector<std::string>& arguments);

    // The arguments of an Exec value; none when it is malformed (an unterminated quote).
    static std::optional<std::vector<std::string>> parse(std::string_view value);
};

}  // namespace lumenvale
