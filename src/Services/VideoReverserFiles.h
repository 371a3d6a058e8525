#pragma once

#include <filesystem>
#include <optional>

namespace lumenvale {

// The reversed copies on disk, for bounce looping: "<source name without extension>_reversed.mp4" in the
// cache folder. Plain file work on the calling thread; the reverser and its fake share it. A copy being
// written is named "…_reversed.mp4.part" until it is complete, and nothing here touches it.
class VideoReverserFiles {
public:
    // `cacheFolder` none: the system gives no data folder, and copies go next to their source.
    explicit VideoReverserFiles(std::optional<std::filesystem::path> cacheFolder)
        : cacheFolder_(std::move(cacheFolder)) {}

    // The cache folder, created with its parents when missing (a failure to create it is ignored).
    std::optional<std::filesystem::path> cacheDirectory() const;

    std::filesystem::path reversedVideoURL(const std::filesystem::path& source) const;

    // Whether anything exists at the reversed copy's place.
    bool hasReversedVideoSync(const std::filesystem::path& source) const;

    // The reversed copy when it exists and is not empty. An empty one is deleted.
    std::optional<std::filesystem::path> reversedVideoExists(const std::filesystem::path& source) const;

    // Deletes every .mp4 file of the cache folder but the reversed copy of `keepFor` (all of them without
    // it). A folder that cannot be listed is logged; files that cannot be deleted are skipped.
    void cleanupOldReversedVideos(const std::optional<std::filesystem::path>& keepFor) const;

    // Deletes every file of the cache folder whose name contains "_reversed", but copies still being
    // written. The reverser's memory of its last copy is the caller's to drop.
    void deleteAllReversedVideos() const;

private:
    std::optional<std::filesystem::path> cacheFolder_;
};

}  // namespace lumenvale
