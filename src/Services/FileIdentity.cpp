/*
 * Reads a file's device, inode, size and modification time through stat, and turns those four
 * numbers into a colon-separated line and back. fromText accepts only text in exactly the form
 * text() writes.
 */
#include "Services/FileIdentity.h"

#include <sys/stat.h>

#include <charconv>

namespace lumenvale {

std::optional<FileIdentity> FileIdentity::of(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    // The modification time becomes one count of nanoseconds: 1 s and 5 ns, for example, give
    // 1000000005.
    return FileIdentity{
        static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
        static_cast<std::int64_t>(info.st_size),
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

std::string FileIdentity::text() const {
    return std::to_string(device) + ":" + std::to_string(inode) + ":" + std::to_string(size) + ":" +
           std::to_string(modifiedNanoseconds);
}

std::optional<FileIdentity> FileIdentity::fromText(const std::string& text) {
    FileIdentity identity;
    const char* at = text.data();
    const char* end = text.data() + text.size();
    auto field = [&](auto& value, bool last) {
        auto [next, error] = std::from_chars(at, end, value);
        // Each field must parse whole as its type and be followed by ':', except the last, which
        // must end the text exactly; so "1:2:3" and "1:2:3:4x" both give none.
        if (error != std::errc() || (last ? next != end : (next == end || *next != ':'))) {
            return false;
        }
        at = last ? next : next + 1;
        return true;
    };
    if (field(identity.device, false) && field(identity.inode, false) && field(identity.size, false) &&
        field(identity.modifiedNanoseconds, true)) {
        return identity;
    }
    return std::nullopt;
}

}  // namespace lumenvale
