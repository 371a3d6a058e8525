#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace lumenvale {

// What tells two files apart when one replaced the other under the same name: a new background video is
// copied over the old one's path, so the path alone does not say which video a reversed copy was made of.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;

    bool operator==(const FileIdentity&) const = default;

    // The identity of the file at `path` (links followed), or none when it cannot be read.
    static std::optional<FileIdentity> of(const std::filesystem::path& path);

    // A one-line text form ("device:inode:size:mtime") stored in the reversed copy, and its reading.
    std::string text() const;
    static std::optional<FileIdentity> fromText(const std::string& text);
};

}  // namespace lumenvale
