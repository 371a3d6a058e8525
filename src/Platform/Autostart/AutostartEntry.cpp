/*
 * Reads, writes and removes the XDG autostart file that starts the app at login. readEntryGroup
 * parses the [Desktop Entry] group into a key map, which isEnabled checks against the Hidden and
 * X-GNOME-Autostart-enabled switches and the program in Exec. enable writes contents() through an
 * atomic replace and turns each failing step into a message naming the path involved, while
 * disable unlinks the file. The path comes from the environment on each defaultFile call.
 */
#include "Platform/Autostart/AutostartEntry.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <system_error>
#include <vector>

#include "Platform/Autostart/DesktopEntryExec.h"
#include "Platform/Process/RunningAppImage.h"
#include "Services/AtomicFile.h"

namespace lumenvale {
namespace {

// Strips spaces, tabs and carriage returns at both ends, so lines from CRLF files compare cleanly;
// an all-blank input gives an empty string.
std::string trim(std::string_view text) {
    const auto begin = text.find_first_not_of(" \t\r");
    if (begin == std::string_view::npos) {
        return {};
    }
    const auto end = text.find_last_not_of(" \t\r");
    // end is searched from the back, so it is never before begin: for "  ab " begin is 2 and end
    // 3, giving "ab".
    return std::string(text.substr(begin, end - begin + 1));
}

// The keys of the [Desktop Entry] group; none when the file cannot be read.
std::optional<std::map<std::string, std::string>> readEntryGroup(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) {
        return std::nullopt;
    }
    std::map<std::string, std::string> keys;
    std::string group;
    std::string line;
    while (std::getline(in, line)) {
        const std::string text = trim(line);
        // Comments are dropped before the header test, so "#[x]" does not start a group.
        if (text.empty() || text.front() == '#') {
            continue;
        }
        // A bracketed line switches the current group, and keys of any other group are skipped
        // until [Desktop Entry] comes back.
        if (text.front() == '[' && text.back() == ']') {
            group = text.substr(1, text.size() - 2);
            continue;
        }
        if (group != "Desktop Entry") {
            continue;
        }
        const auto equals = text.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        // emplace keeps the first value of a repeated key, and localized keys such as Name[de] are
        // stored under their full text, brackets included.
        keys.emplace(trim(std::string_view(text).substr(0, equals)),
                     trim(std::string_view(text).substr(equals + 1)));
    }
    return keys;
}

// Builds messages such as "Cannot remove /path: No such file or directory" from an errno value.
std::string errnoText(int error, std::string_view what, const std::filesystem::path& path) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(error);
}

}  // namespace

AutostartEntry AutostartEntry::forRunningApp() {
    return AutostartEntry(defaultFile(), runningProgram());
}

std::filesystem::path AutostartEntry::defaultFile() {
    std::filesystem::path config;
    // A relative XDG_CONFIG_HOME is invalid and must be ignored.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
        config = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        config = std::filesystem::path(home) / ".config";
    } else {
        // With neither variable usable, the path is relative to the working directory.
        config = ".config";
    }
    return config / "autostart" / "lumenvale.desktop";
}

std::string AutostartEntry::runningProgram() {
    // value_or evaluates runningExecutable() even when an AppImage path is found, and the AppImage
    // path wins.
    return runningAppImage().value_or(runningExecutable()).string();
}

// Exec holds only the program, quoted and escaped by format, so a path with spaces reads back
// through parse as one argument in isEnabled.
std::string AutostartEntry::contents(std::string_view program) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Lumenvale\n"
           "Comment=Screen locker\n"
           "Icon=lumenvale\n"
           "Exec=" +
           DesktopEntryExec::format({std::string(program)}) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool AutostartEntry::isEnabled() const {
    const auto keys = readEntryGroup(file_);
    if (!keys) {
        return false;
    }
    // A missing key reads as empty, so a file without Hidden or X-GNOME-Autostart-enabled counts
    // as switched on.
    const auto value = [&](const char* key) -> std::string {
        const auto found = keys->find(key);
        return found == keys->end() ? std::string() : found->second;
    };
    if (value("Hidden") == "true" || value("X-GNOME-Autostart-enabled") == "false") {
        return false;
    }
    // Only the first Exec argument is compared, as an exact string, and a malformed or empty Exec
    // makes the entry count as off.
    const auto arguments = DesktopEntryExec::parse(value("Exec"));
    return arguments && !arguments->empty() && arguments->front() == program_;
}

Result<void, std::string> AutostartEntry::enable() const {
    using Failure = Result<void, std::string>;
    const auto folder = file_.parent_path();
    std::error_code error;
    // create_directories also succeeds when the folder already exists.
    std::filesystem::create_directories(folder, error);
    if (error) {
        return Failure::failure("Cannot create " + folder.string() + ": " + error.message());
    }
    // The temporary file is hidden and has no .desktop suffix, so nothing reads it half-written.
    const auto replaced = replaceFileAtomically(file_, 0644, contents(program_));
    if (!replaced) {
        const AtomicReplaceError& failure = replaced.error();
        // Each step names the path it touched: the folder for create, the temporary file for write
        // and check, and the target for rename.
        switch (failure.step) {
            case AtomicReplaceError::Step::create:
                return Failure::failure(errnoText(failure.code.value(), "Cannot create a file in", folder));
            case AtomicReplaceError::Step::write:
            case AtomicReplaceError::Step::check:
                return Failure::failure(errnoText(failure.code.value(), "Cannot write", failure.temporary));
            case AtomicReplaceError::Step::rename:
                return Failure::failure(errnoText(failure.code.value(), "Cannot replace", file_));
        }
    }
    return Failure::success();
}

Result<void, std::string> AutostartEntry::disable() const {
    // A missing file is not an error, so disabling twice succeeds.
    if (::unlink(file_.c_str()) != 0 && errno != ENOENT) {
        return Result<void, std::string>::failure(errnoText(errno, "Cannot remove", file_));
    }
    return Result<void, std::string>::success();
}

}  // namespace lumenvale
