/*
 * Tells auto-repeated key presses from fresh ones: by keys it already sees held and, when repeat
 * is not detectable, by a release with the same keycode and time stamp right before the press.
 */
#include "Clients/KeyRepeatDetector.h"

namespace lumenvale {

bool KeyRepeatDetector::isRepeat(std::uint32_t keycode, std::uint32_t time, bool press) {
    if (!press) {
        held_.erase(keycode);
        if (!detectable_) {
            lastRelease_ = Release{keycode, time};
        }
        return false;
    }
    // Under non-detectable repeat, each repeat arrives as a release and a press with one time
    // stamp; only the press right after such a release pairs with it, since every press clears it.
    const bool pairedWithRelease =
        lastRelease_ && lastRelease_->keycode == keycode && lastRelease_->time == time;
    lastRelease_.reset();
    const auto [entry, pressedNow] = held_.try_emplace(keycode, time);
    // Time stamps are milliseconds that wrap around; the difference does too.
    const bool alreadyHeld = !pressedNow && time - entry->second <= kLongestRepeatWaitMs;
    entry->second = time;
    return pairedWithRelease || alreadyHeld;
}

void KeyRepeatDetector::reset() {
    lastRelease_.reset();
    held_.clear();
}

}  // namespace lumenvale
