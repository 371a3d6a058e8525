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
    const bool pairedWithRelease =
        lastRelease_ && lastRelease_->keycode == keycode && lastRelease_->time == time;
    lastRelease_.reset();
    const bool alreadyHeld = !held_.insert(keycode).second;
    return pairedWithRelease || alreadyHeld;
}

void KeyRepeatDetector::reset() {
    lastRelease_.reset();
    held_.clear();
}

}  // namespace lumenvale
