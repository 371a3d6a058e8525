#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "Runtime/Task.h"

namespace lumenvale {

// The reversed copy of the background video that bounce looping plays. The file operations work on the
// cache folder at once (see VideoReverserFiles); getReversedVideo makes one copy at a time, and callers
// asking for the same source meanwhile share it.
struct VideoReverserClient {
    using Path = std::filesystem::path;
    // Called with values from 0 to 1, on any thread.
    using Progress = std::function<void(double)>;

    std::function<Path(const Path& source)> reversedVideoURL;
    std::function<bool(const Path& source)> hasReversedVideoSync;
    std::function<std::optional<Path>(const Path& source)> reversedVideoExists;
    std::function<void(const std::optional<Path>& keepFor)> cleanupOldReversedVideos;
    // Also makes the reverser forget the copy it remembers.
    std::function<void()> deleteAllReversedVideos;
    // The reversed copy, made when there is none yet; none when it cannot be made. Never fails otherwise.
    std::function<Task<std::optional<Path>>(Path source, Progress progress)> getReversedVideo;

    static VideoReverserClient testValue();
    // Over the process's one reverser, whose copies live in `cacheFolder` (none: next to their source).
    static VideoReverserClient liveValue(std::optional<Path> cacheFolder);
};

struct VideoReverserClientKey {
    using Value = VideoReverserClient;
    static Value testValue() { return VideoReverserClient::testValue(); }
    static const char* name() { return "videoReverserClient"; }
};

}  // namespace lumenvale
