#pragma once

#include <filesystem>
#include <optional>

namespace lumenvale {

// The folders of the app's own files. The background media copy lives in the data folder, the reversed
// copies in its VideoCache folder.
struct AppPaths {
    // $XDG_DATA_HOME/Lumenvale, or ~/.local/share/Lumenvale; none when the environment names no home.
    std::optional<std::filesystem::path> dataFolder;

    // dataFolder/VideoCache, not created here.
    std::optional<std::filesystem::path> videoCacheFolder() const;

    // Whether `path` lies inside the data folder, once "." and ".." and the symbolic links of the folders
    // on the way are resolved. A link inside the folder counts as inside, wherever it points: removing it
    // removes only the link.
    bool containsPath(const std::filesystem::path& path) const;

    static AppPaths fromEnvironment();
};

struct AppPathsKey {
    using Value = AppPaths;
    static Value testValue();
    static const char* name() { return "appPaths"; }
};

}  // namespace lumenvale
