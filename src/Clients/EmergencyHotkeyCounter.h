#pragma once

#include <cstdint>
#include <vector>

#include "Clients/TapEvent.h"
#include "Models/EmergencyHotkeyConfig.h"
#include "Runtime/Time.h"

namespace lumenvale {

// Counts presses of the emergency hotkey inside its time window. Logs each press that does not complete it.
class EmergencyHotkeyCounter {
public:
    static constexpr std::int64_t kMinimumPressCount = 3;

    // Takes the new configuration (a press count below 3 means 3) and forgets the presses counted so far.
    void update(const EmergencyHotkeyConfig& config);
    // Whether this event completes the hotkey. Only key-downs that are not auto-repeats count; other
    // modifier bits held as well do not matter.
    bool handle(const TapEvent& event, Instant now);
    void forgetPresses() { presses_.clear(); }

    bool enabled() const { return enabled_; }
    std::int64_t keyCode() const { return keyCode_; }
    std::uint64_t modifiers() const { return modifiers_; }
    std::int64_t pressCount() const { return pressCount_; }
    double timeWindow() const { return timeWindow_; }
    const std::vector<Instant>& presses() const { return presses_; }

private:
    bool enabled_ = true;
    std::int64_t keyCode_ = 32;
    std::uint64_t modifiers_ = 0x1C0000;
    std::int64_t pressCount_ = kMinimumPressCount;
    double timeWindow_ = 3.0;
    std::vector<Instant> presses_;
};

}  // namespace lumenvale
