#pragma once

#include <cstdint>
#include <map>
#include <optional>

namespace lumenvale {

// Tells a key press of auto-repeat from a new press. With detectable auto-repeat (asked of the server per
// client), a held key repeats as presses without releases, so a press of a key already held is a repeat and
// every press after a release is new, however quick. Only when the server refuses that does X report a
// held key as release/press pairs with one time stamp; then such a pair counts as a repeat too, at the cost
// of taking a real release and press in the same millisecond for one. Reset the detector whenever the
// stream of events it saw may have had gaps (a new grab). A release can still go missing where nothing tells
// (seen for a hotkey's grab while the lock took the keyboard): a key that has neither repeated nor been
// released for longer than any auto-repeat waits counts as released, so that its next press is new.
class KeyRepeatDetector {
public:
    explicit KeyRepeatDetector(bool detectableAutoRepeat) : detectable_(detectableAutoRepeat) {}

    // Call for every key press and release in order; answers whether a press is an auto-repeat.
    bool isRepeat(std::uint32_t keycode, std::uint32_t time, bool press);
    void reset();
    void setDetectableAutoRepeat(bool detectable) {
        detectable_ = detectable;
        reset();
    }

private:
    struct Release {
        std::uint32_t keycode;
        std::uint32_t time;
    };
    // Longer than the server's wait before a held key first repeats, and than any gap between repeats.
    static constexpr std::uint32_t kLongestRepeatWaitMs = 1000;

    bool detectable_;
    std::optional<Release> lastRelease_;
    std::map<std::uint32_t, std::uint32_t> held_;  // keycode → time of its last press or repeat
};

}  // namespace lumenvale
