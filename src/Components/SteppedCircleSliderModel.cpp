/*
 * Holds the slider's local value and drag state. Outside a drag the local value follows the bound
 * value. The first dragChanged starts a drag from the bound value, and dragEnded closes it and
 * returns the value to write. A pointer position maps linearly onto the range, then is snapped to
 * the step and clamped to the bounds.
 */
#include "Components/SteppedCircleSliderModel.h"

#include <algorithm>
#include <cmath>

namespace lumenvale {

SteppedCircleSliderModel::SteppedCircleSliderModel(Range range, double step) : range_(range), step_(step) {}

const std::vector<double>& SteppedCircleSliderModel::markers() {
    static const std::vector<double> values{0, 0.25, 0.5, 0.75, 1};
    return values;
}

void SteppedCircleSliderModel::boundValueChanged(double boundValue) {
    if (!isDragging_) {
        localValue_ = boundValue;
    }
}

bool SteppedCircleSliderModel::dragChanged(double x, double width, double boundValue) {
    if (!isDragging_) {
        isDragging_ = true;
        localValue_ = boundValue;
    }
    const std::optional<double> picked = valueAt(x, width);
    // There is no value for an area without width, and no change when the snapped value equals the
    // current one, so the thumb does not grow then.
    if (!picked || *picked == localValue_) {
        return false;
    }
    thumbScale_ = kDraggingThumbScale;
    localValue_ = *picked;
    return true;
}

double SteppedCircleSliderModel::dragEnded() {
    isDragging_ = false;
    return localValue_;
}

std::optional<double> SteppedCircleSliderModel::valueAt(double x, double width) const {
    if (!(width > 0) || !std::isfinite(x)) {
        return std::nullopt;
    }
    const double clampedX = std::clamp(x, 0.0, width);
    // For range 0..1, step 0.05 and x = 58 in a width of 200: raw is 0.29, and snapping gives
    // round(5.8) × 0.05 = 0.30.
    const double raw = (range_.upper - range_.lower) * (clampedX / width) + range_.lower;
    return std::min(range_.upper, std::max(range_.lower, snapped(raw, step_)));
}

double SteppedCircleSliderModel::snapped(double value, double step) {
    return std::round(value / step) * step;  // std::round takes halves away from zero
}

double SteppedCircleSliderModel::position(double value, double width) const {
    return (value - range_.lower) / (range_.upper - range_.lower) * width;
}

double SteppedCircleSliderModel::filledWidth(double shownValue, double width) const {
    return std::max(0.0, position(shownValue, width));
}

bool SteppedCircleSliderModel::isMarkerHidden(double marker, double shownValue) {
    return std::abs(shownValue - marker) < kMarkerHideDistance;
}

std::string SteppedCircleSliderModel::labelText(double shownValue) {
    // Rounds to the nearest whole percent: 0.294 gives "29%".
    return std::to_string(std::llround(shownValue * 100)) + "%";
}

}  // namespace lumenvale
