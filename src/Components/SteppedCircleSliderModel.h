#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lumenvale {

// The arithmetic and the drag state of the stepped slider, without any drawing: what value a pointer
// position picks, what the filled track, the markers and the label show, and when the bound value is
// written (once, at the end of a drag).
class SteppedCircleSliderModel {
public:
    struct Range {
        double lower = 0;
        double upper = 1;
    };

    // Markers closer to the shown value than this are hidden under the thumb.
    static constexpr double kMarkerHideDistance = 0.02;
    // The thumb grows to this while a drag changes the value.
    static constexpr double kDraggingThumbScale = 1.1;

    SteppedCircleSliderModel(Range range, double step);

    Range range() const { return range_; }
    double step() const { return step_; }
    static const std::vector<double>& markers();

    bool isDragging() const { return isDragging_; }
    double localValue() const { return localValue_; }
    double thumbScale() const { return thumbScale_; }
    // What the slider shows: the dragged value during a drag, the bound value otherwise.
    double shownValue(double boundValue) const { return isDragging_ ? localValue_ : boundValue; }

    // The bound value changed (or the slider appeared): taken unless a drag runs.
    void boundValueChanged(double boundValue);
    // A change of the drag at `x` in an area `width` wide. Answers whether the shown value changed.
    bool dragChanged(double x, double width, double boundValue);
    // The drag ended: the value to write to the binding, whether or not it changed.
    double dragEnded();
    // The thumb has shrunk back after a drag.
    void thumbSettled() { thumbScale_ = 1.0; }

    // The value under `x` in an area `width` wide, snapped and clamped; none for an area without width.
    std::optional<double> valueAt(double x, double width) const;
    // The whole multiple of `step` nearest to `value`, halves going away from zero.
    static double snapped(double value, double step);
    // Width of the filled part of the track; never negative.
    double filledWidth(double shownValue, double width) const;
    // Centre of a marker (or of the thumb, for a value) along the area.
    double position(double value, double width) const;
    static bool isMarkerHidden(double marker, double shownValue);
    static bool isMarkerFilled(double marker, double shownValue) { return marker <= shownValue; }
    // The percentage label: "29%" for 0.29.
    static std::string labelText(double shownValue);

private:
    Range range_;
    double step_;
    bool isDragging_ = false;
    double localValue_ = 0;
    double thumbScale_ = 1.0;
};

}  // namespace lumenvale
