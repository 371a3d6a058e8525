/*
 * Works out the app's data folder from the XDG_DATA_HOME and HOME variables, and decides whether a
 * path lies inside that folder. Symbolic links are resolved only in the folders above a path's
 * last component, so a link inside the data folder counts as inside.
 */
#include "Clients/AppPaths.h"

#include <cstdlib>
#include <string>

#include "Clients/Unimplemented.h"

namespace lumenvale {
namespace fs = std::filesystem;

namespace {

// Only absolute values count: an unset, empty or relative variable gives none, so a relative
// XDG_DATA_HOME falls through to HOME.
std::optional<fs::path> absoluteEnvironmentPath(const char* name) {
    const char* value = std::getenv(name);
    if (!value || value[0] != '/') {
        return std::nullopt;
    }
    return fs::path(value);
}

// The parent's real path (when it can be resolved) followed by the last component as written.
fs::path resolvedParent(const fs::path& path) {
    fs::path normal = path.lexically_normal();
    // A trailing slash leaves an empty filename: /a/b/ stays /a/b/ after normalizing, and taking
    // its parent makes b the last component.
    if (!normal.has_filename()) {
        normal = normal.parent_path();
    }
    std::error_code error;
    fs::path parent = fs::weakly_canonical(normal.parent_path(), error);
    // When the parent cannot be resolved, its lexically normal form is used instead.
    if (error) {
        parent = normal.parent_path();
    }
    return parent / normal.filename();
}

}  // namespace

std::optional<fs::path> AppPaths::videoCacheFolder() const {
    if (!dataFolder) {
        return std::nullopt;
    }
    return *dataFolder / "VideoCache";
}

bool AppPaths::containsPath(const fs::path& path) const {
    if (!dataFolder || path.empty() || !path.is_absolute()) {
        return false;
    }
    std::error_code error;
    fs::path folder = fs::weakly_canonical(*dataFolder, error);
    if (error) {
        folder = dataFolder->lexically_normal();
    }
    const fs::path candidate = resolvedParent(path);
    const fs::path relative = candidate.lexically_relative(folder);
    // The folder itself is not inside it. With folder /d, the path /d/x gives "x" and counts as
    // inside, while /e/x gives "../e/x" and does not.
    if (relative.empty() || relative == ".") {
        return false;
    }
    return *relative.begin() != "..";
}

AppPaths AppPaths::fromEnvironment() {
    if (auto dataHome = absoluteEnvironmentPath("XDG_DATA_HOME")) {
        return AppPaths{*dataHome / "Lumenvale"};
    }
    if (auto home = absoluteEnvironmentPath("HOME")) {
        return AppPaths{*home / ".local" / "share" / "Lumenvale"};
    }
    // With neither variable usable, dataFolder stays empty, and containsPath then answers false
    // for any path.
    return AppPaths{};
}

AppPathsKey::Value AppPathsKey::testValue() {
    reportUnimplemented("AppPaths.dataFolder");
    return AppPaths{};
}

}  // namespace lumenvale
