#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "Runtime/Result.h"

namespace lumenvale {

// Our XDG autostart entry: a Desktop Entry file that the session starts at login.
class AutostartEntry {
public:
    AutostartEntry(std::filesystem::path file, std::string program)
        : file_(std::move(file)), program_(std::move(program)) {}

    // The entry of the running app: $XDG_CONFIG_HOME/autostart/lumenvale.desktop (~/.config without it),
    // running runningProgram().
    static AutostartEntry forRunningApp();
    static std::filesystem::path defaultFile();
    // The AppImage this process runs from (runningAppImage()), else the running executable.
    static std::string runningProgram();

    const std::filesystem::path& file() const { return file_; }
    const std::string& program() const { return program_; }

    // True when the file exists, is not switched off (Hidden=true or X-GNOME-Autostart-enabled=false) and
    // starts this program. An entry that starts another program (an old location of the app) is off: the
    // session would not start this copy.
    bool isEnabled() const;

    // Writes the entry in one step (a temporary file renamed over it); the error says what failed.
    Result<void, std::string> enable() const;
    // Removes the entry; one that is not there counts as removed.
    Result<void, std::string> disable() const;

    // The file's text for `program`.
    static std::string contents(std::string_view program);

private:
    std::filesystem::path file_;
    std::string program_;
};

}  // namespace lumenvale
