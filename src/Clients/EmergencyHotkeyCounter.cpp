/*
 * Keeps the times of matching hotkey presses, drops those that fall out of the window, and reports
 * completion when enough remain. It then starts counting again.
 */
#include "Clients/EmergencyHotkeyCounter.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "Services/FileLog.h"

namespace lumenvale {

void EmergencyHotkeyCounter::update(const EmergencyHotkeyConfig& config) {
    enabled_ = config.enabled;
    keyCode_ = config.keyCode;
    modifiers_ = config.modifierFlags;
    timeWindow_ = config.timeWindow;
    pressCount_ = config.pressCount > kMinimumPressCount ? config.pressCount : kMinimumPressCount;
    // Presses counted under the old key or window are dropped, so they cannot complete the new
    // hotkey.
    presses_.clear();
}

bool EmergencyHotkeyCounter::handle(const TapEvent& event, Instant now) {
    if (event.type != TapEventType::keyDown || !enabled_) {
        return false;
    }
    // A held key repeats; only a new press counts.
    if (event.isAutoRepeat) {
        return false;
    }
    if ((event.flags & modifiers_) != modifiers_ || event.keyCode != keyCode_) {
        return false;
    }
    const auto window = std::chrono::duration<double>(timeWindow_);
    // With a 3 s window and a count of 3, presses at 0, 1 and 3.5 s keep only 1 and 3.5, because
    // 3.5 − 0 > 3; that makes 2 of 3.
    std::erase_if(presses_, [&](Instant press) { return now - press > window; });
    presses_.push_back(now);
    const auto counted = static_cast<std::int64_t>(presses_.size());
    if (counted < pressCount_) {
        fileLog("Emergency hotkey press " + std::to_string(counted) + "/" + std::to_string(pressCount_),
                FileLogLevel::warning);
        return false;
    }
    // Clearing after success means a further quick press starts a new count instead of firing
    // again.
    presses_.clear();
    return true;
}

}  // namespace lumenvale
