/*
 * Locates, checks and deletes reversed copies on disk with std::filesystem, passing a
 * std::error_code to each call so that no call throws. reversedVideoURL builds a copy's path from
 * the source's stem, inside the cache folder when one is configured (cacheDirectory creates it on
 * demand) or beside the source otherwise. The existence checks go through that path, while both
 * deletion passes go through the folder listing that filesIn gives. The cleanup pass matches on
 * the .mp4 extension, so it leaves .part files alone; the delete-all pass matches "_reversed" in
 * the name and has to skip .part files explicitly.
 */
#include "Services/VideoReverserFiles.h"

#include <string>
#include <vector>

#include "Services/FileLog.h"

namespace lumenvale {
namespace fs = std::filesystem;

namespace {

// The regular files of `folder`, or the error that kept it from being listed.
std::vector<fs::path> filesIn(const fs::path& folder, std::error_code& error) {
    std::vector<fs::path> files;
    fs::directory_iterator it(folder, error);
    if (error) {
        return files;
    }
    // An error while advancing stops the listing and returns what was found so far. Both callers
    // check the error and return early, so they never act on that partial list.
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) {
            return files;
        }
        // An entry whose type cannot be read is left out, and the listing goes on.
        std::error_code ignored;
        if (it->is_regular_file(ignored)) {
            files.push_back(it->path());
        }
    }
    return files;
}

// A copy still being written: it belongs to its generation until it is renamed into place.
bool isUnfinished(const fs::path& file) {
    // For "beach_reversed.mp4.part" the extension is ".part", so only the final suffix decides.
    return file.extension() == ".part";
}

}  // namespace

std::optional<fs::path> VideoReverserFiles::cacheDirectory() const {
    if (!cacheFolder_) {
        return std::nullopt;
    }
    std::error_code ignored;
    // A failure to create the folder is swallowed and the path is returned anyway, so later file
    // calls report their own errors against it.
    fs::create_directories(*cacheFolder_, ignored);
    return cacheFolder_;
}

fs::path VideoReverserFiles::reversedVideoURL(const fs::path& source) const {
    // For a source "/videos/beach.mov" the name is "beach_reversed.mp4"; only the stem is kept,
    // and the original extension is dropped.
    const std::string name = source.stem().string() + "_reversed.mp4";
    if (auto folder = cacheDirectory()) {
        return *folder / name;
    }
    // Without a cache folder this gives "/videos/beach_reversed.mp4", next to the source.
    return source.parent_path() / name;
}

bool VideoReverserFiles::hasReversedVideoSync(const fs::path& source) const {
    std::error_code error;
    return fs::exists(reversedVideoURL(source), error);
}

std::optional<fs::path> VideoReverserFiles::reversedVideoExists(const fs::path& source) const {
    const fs::path reversed = reversedVideoURL(source);
    std::error_code error;
    if (!fs::exists(reversed, error)) {
        return std::nullopt;
    }
    // A size that cannot be read counts the same as zero bytes: the copy is treated as absent and
    // removed.
    const auto size = fs::file_size(reversed, error);
    if (!error && size > 0) {
        return reversed;
    }
    fs::remove(reversed, error);
    return std::nullopt;
}

void VideoReverserFiles::cleanupOldReversedVideos(const std::optional<fs::path>& keepFor) const {
    auto folder = cacheDirectory();
    if (!folder) {
        return;
    }
    // Comparing whole paths works because both sides are built on the same cache folder path, the
    // listing's and reversedVideoURL's.
    const std::optional<fs::path> keep = keepFor ? std::optional(reversedVideoURL(*keepFor)) : std::nullopt;
    std::error_code error;
    const auto files = filesIn(*folder, error);
    if (error) {
        fileLog("🎬 Failed to cleanup old reversed videos: " + error.message(), FileLogLevel::error);
        return;
    }
    for (const auto& file : files) {
        // Any other .mp4 in the folder goes, whether it is a reversed copy or not. A ".part" file
        // fails the extension test and stays.
        if (file.extension() != ".mp4" || (keep && file == *keep)) {
            continue;
        }
        std::error_code ignored;
        fs::remove(file, ignored);
    }
}

void VideoReverserFiles::deleteAllReversedVideos() const {
    auto folder = cacheDirectory();
    if (!folder) {
        return;
    }
    std::error_code error;
    const auto files = filesIn(*folder, error);
    if (error) {
        fileLog("🎬 Failed to delete reversed videos: " + error.message(), FileLogLevel::error);
        return;
    }
    for (const auto& file : files) {
        const std::string name = file.filename().string();
        // The substring can sit anywhere in the name, so "a_reversed.mp4" and "b_reversed.mov" are
        // both removed, while "a_reversed.mp4.part" is kept.
        if (name.find("_reversed") == std::string::npos || isUnfinished(file)) {
            continue;
        }
        std::error_code ignored;
        fs::remove(file, ignored);
    }
}

}  // namespace lumenvale
