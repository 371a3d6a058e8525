/*
 * Trusts $APPIMAGE and $APPDIR only when both are absolute, the image is a regular file and the
 * running executable lies inside the canonical mount. The no-argument overload passes the real
 * environment and the /proc path to the testable one.
 */
#include "Platform/Process/RunningAppImage.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>

namespace lumenvale {

namespace fs = std::filesystem;

std::optional<fs::path> runningAppImage() {
    return runningAppImage(std::getenv("APPIMAGE"), std::getenv("APPDIR"), runningExecutable());
}

std::optional<fs::path> runningAppImage(const char* image, const char* mount, const fs::path& executable) {
    if (!image || !mount || !fs::path(image).is_absolute() || !fs::path(mount).is_absolute()) {
        return std::nullopt;
    }
    std::error_code error;
    if (!fs::is_regular_file(image, error)) {
        return std::nullopt;
    }
    const fs::path root = fs::canonical(mount, error);
    if (error || executable.empty()) {
        return std::nullopt;
    }
    const fs::path inside = executable.lexically_relative(root);
    // With the mount at /tmp/.mount_a, /tmp/.mount_a/usr/bin/app gives usr/bin/app and is
    // accepted. /usr/bin/app gives ../../usr/bin/app and is refused, and the mount itself gives
    // ".".
    if (inside.empty() || inside == "." || *inside.begin() == "..") {
        return std::nullopt;
    }
    return fs::path(image);
}

fs::path runningExecutable() {
    std::error_code error;
    std::string path = fs::read_symlink("/proc/self/exe", error).string();
    constexpr std::string_view kDeleted = " (deleted)";
    if (path.size() > kDeleted.size() && path.ends_with(kDeleted)) {
        path.resize(path.size() - kDeleted.size());
    }
    return path;
}

}  // namespace lumenvale
