#pragma once

#include <filesystem>
#include <string>

namespace lumenvale {

// What the reverser needs to know of a reversed copy found on disk before it hands it out.
struct ReversedCopyProbe {
    // Opened, its stream information read, and one frame of its video decoded.
    bool playable = false;
    // The identity of the source it was made from, as the reversal stored it; empty when it has none.
    std::string sourceTag;

    static ReversedCopyProbe of(const std::filesystem::path& copy);
};

// The metadata key under which a reversed copy names its source.
inline constexpr const char* reversedCopySourceKey = "comment";

}  // namespace lumenvale
