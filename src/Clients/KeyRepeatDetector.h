#pragma once

#include <cstdint>
#include <optional>
#include <set>

namespace lumenvale {

// Tells a key press of auto-repeat from a new press. X reports a held key either as release/press pairs
// with one time stamp (the default) or, with detectable auto-repeat, as presses without releases; both
// forms are recognised. Reset it whenever the stream of events it saw may have had gaps (a new grab).
class KeyRepeatDetector {
public:
    // Call for every key press and release in order; answers whether a press is an auto-repeat.
    bool isRepeat(std::uint32_t keycode, std::uint32_t time, bool press);
    void reset();

private:
    struct Release {
        std::uint32_t keycode;
        std::uint32_t time;
    };
    std::optional<Release> lastRelease_;
    std::set<std::uint32_t> held_;
};

}  // namespace lumenvale
