#pragma once

#include <filesystem>
#include <optional>

namespace lumenvale {

// The AppImage this process runs from. An AppImage's runtime mounts the image at $APPDIR, names the image
// file in $APPIMAGE and starts the program inside the mount; every process started from it (a terminal, an
// editor) inherits both. So they are believed only when the running executable lies inside that mount and
// the image is a file: none for an installed program, and for one started from another image's shell.
std::optional<std::filesystem::path> runningAppImage();

// The same decision for the given variables (null when unset) and running executable.
std::optional<std::filesystem::path> runningAppImage(const char* image, const char* mount,
                                                     const std::filesystem::path& executable);

// The running executable's path, as /proc names it; after an upgrade replaced the file, where the new one is.
std::filesystem::path runningExecutable();

}  // namespace lumenvale
