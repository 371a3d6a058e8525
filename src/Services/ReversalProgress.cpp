/*
 * Turns the frame counts reported by the reading and writing sides of a reversal into one rising
 * fraction, computed and delivered under a single mutex.
 */
#include "Services/ReversalProgress.h"

#include <algorithm>
#include <utility>

namespace lumenvale {

// Both counts are raised to at least 1 so that report never divides by zero.
ReversalProgress::ReversalProgress(Callback callback, std::size_t estimatedFrames, std::size_t frameCount)
    : callback_(std::move(callback)),
      estimate_(static_cast<double>(std::max<std::size_t>(estimatedFrames, 1))),
      frames_(static_cast<double>(std::max<std::size_t>(frameCount, 1))) {}

void ReversalProgress::frameRead() {
    std::lock_guard lock(mutex_);
    ++read_;
    report();
}

void ReversalProgress::readingFinished() {
    std::lock_guard lock(mutex_);
    readingFinished_ = true;
    report();
}

void ReversalProgress::frameWritten() {
    std::lock_guard lock(mutex_);
    ++written_;
    report();
}

void ReversalProgress::report() {
    if (!callback_) {
        return;
    }
    const double reading =
        readingFinished_ ? 0.5 : std::min(static_cast<double>(read_) / estimate_ * 0.5, 0.5);
    const double writing = std::min(static_cast<double>(written_) / frames_, 1.0) * 0.5;
    const double value = std::min(reading + writing, 0.99);
    // reported_ starts at -1, so the first value always passes. Example: an estimate of 100 with
    // 40 frames read gives 0.2, and 20 of 80 frames written adds 0.125, so 0.325.
    if (value < reported_ + 0.001) {
        return;
    }
    reported_ = value;
    callback_(value);  // under the lock, so that values leave in order
}

}  // namespace lumenvale
