/*
 * Checks SteppedCircleSliderModel without a widget. It maps a pointer position over a track width
 * to a snapped value clamped to the range. The tests cover the snapping, the marker and label
 * rules, and the drag state. A running drag keeps its own value against outside changes and hands
 * it over once when the drag ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "Components/SteppedCircleSliderModel.h"

namespace lumenvale {
namespace {

using Model = SteppedCircleSliderModel;

// No expected value means the model returns no value for that position.
struct PickCase {
    const char* name;
    double x;
    double width;
    std::optional<double> expected;
};

class SteppedSliderPick : public ::testing::TestWithParam<PickCase> {};

TEST_P(SteppedSliderPick, PicksTheSnappedClampedValueUnderThePointer) {
    const PickCase& c = GetParam();
    // Range 0 to 1 in steps of 0.01.
    const Model model({0, 1}, 0.01);
    const std::optional<double> picked = model.valueAt(c.x, c.width);
    ASSERT_EQ(picked.has_value(), c.expected.has_value());
    if (c.expected) {
        EXPECT_NEAR(*picked, *c.expected, 1e-12);
    }
}

// 37.4 of 100 is 0.374 and snaps to 0.37. 37.5 is 0.375, a half step, and snaps up to 0.38.
// Positions past either edge clamp to the bound. A width of zero or less, or a NaN position, gives
// no value.
INSTANTIATE_TEST_SUITE_P(Cases, SteppedSliderPick,
                         ::testing::Values(PickCase{"ThirtySevenPointFourPercentOfTheWidth", 37.4, 100, 0.37},
                                           PickCase{"AHalfStepGoesUp", 37.5, 100, 0.38},
                                           PickCase{"LeftOfTheTrackClampsToTheLowerBound", -50, 200, 0.0},
                                           PickCase{"RightOfTheTrackClampsToTheUpperBound", 500, 200, 1.0},
                                           PickCase{"TheLeftEdge", 0, 200, 0.0},
                                           PickCase{"TheRightEdge", 200, 200, 1.0},
                                           PickCase{"AnAreaWithoutWidthPicksNothing", 10, 0, std::nullopt},
                                           PickCase{"ANegativeWidthPicksNothing", 10, -5, std::nullopt},
                                           PickCase{"ANonFinitePositionPicksNothing",
                                                    std::numeric_limits<double>::quiet_NaN(), 100,
                                                    std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SteppedSliderMaths, SnapsHalvesAwayFromZeroAndKeepsOtherRangesInBounds) {
    EXPECT_DOUBLE_EQ(Model::snapped(0.25, 0.5), 0.5);
    EXPECT_DOUBLE_EQ(Model::snapped(-0.25, 0.5), -0.5);
    EXPECT_DOUBLE_EQ(Model::snapped(0.24, 0.5), 0.0);
    // 7 / 5 is 1.4, which rounds to 1, so 7 snaps to 5.
    EXPECT_DOUBLE_EQ(Model::snapped(7.0, 5.0), 5.0);

    // Range 10 to 20 in steps of 3. At x 100 of 100 the value is 20. 20 / 3 is about 6.67, which
    // rounds to 7, and 7 × 3 is 21. At x 0 the value is 10, 10 / 3 rounds to 3, giving 9.
    const Model wide({10, 20}, 3);
    EXPECT_DOUBLE_EQ(*wide.valueAt(100, 100), 20.0) << "21 after snapping is clamped back to the bound";
    EXPECT_DOUBLE_EQ(*wide.valueAt(0, 100), 10.0) << "9 after snapping is clamped back to the bound";
    EXPECT_DOUBLE_EQ(wide.filledWidth(5, 100), 0.0) << "a value below the range fills nothing";
    // (15 − 10) / (20 − 10) × 100 = 50.
    EXPECT_DOUBLE_EQ(wide.filledWidth(15, 100), 50.0);
}

struct MarkerCase {
    double shown;
    double marker;
    bool hidden;
    bool filled;
};

TEST(SteppedSliderMaths, MarkersNearTheShownValueHideAndThoseAtOrBelowItFill) {
    // A marker hides when the shown value is within about one step of it: 0.26 hides 0.25 but 0.27
    // does not, and 0.99 hides 1.0. A marker fills when it is at or below the shown value.
    const MarkerCase cases[] = {
        {0.5, 0.5, true, true},    {0.5, 0.0, false, true},  {0.5, 0.25, false, true},
        {0.5, 0.75, false, false}, {0.5, 1.0, false, false}, {0.26, 0.25, true, true},
        {0.27, 0.25, false, true}, {0.0, 0.0, true, true},   {0.99, 1.0, true, false},
    };
    for (const MarkerCase& c : cases) {
        EXPECT_EQ(Model::isMarkerHidden(c.marker, c.shown), c.hidden) << c.shown << " / " << c.marker;
        EXPECT_EQ(Model::isMarkerFilled(c.marker, c.shown), c.filled) << c.shown << " / " << c.marker;
    }
}

TEST(SteppedSliderMaths, TheLabelIsTheRoundedPercentageForEveryWholeStep) {
    EXPECT_EQ(Model::labelText(0.5), "50%");
    EXPECT_EQ(Model::labelText(0.29), "29%");
    EXPECT_EQ(Model::labelText(0.0), "0%");
    EXPECT_EQ(Model::labelText(1.0), "100%");
    EXPECT_EQ(Model::labelText(0.005), "1%") << "a half rounds away from zero";
    // Every whole step from 0 to 100, once snapped, must print as its own percentage, whatever the
    // floating-point error of n × 0.01.
    for (int n = 0; n <= 100; ++n) {
        EXPECT_EQ(Model::labelText(Model::snapped(n * 0.01, 0.01)), std::to_string(n) + "%");
    }
}

TEST(SteppedSliderDrag, ShowsTheDraggedValueUntilTheEndAndThenHandsItOverOnce) {
    Model model({0, 1}, 0.01);
    model.boundValueChanged(0.8);
    EXPECT_DOUBLE_EQ(model.shownValue(0.8), 0.8);

    // 37.4 of 100 is 0.37, a change from 0.8, so it returns true and the thumb grows.
    EXPECT_TRUE(model.dragChanged(37.4, 100, 0.8));
    EXPECT_TRUE(model.isDragging());
    EXPECT_DOUBLE_EQ(model.thumbScale(), Model::kDraggingThumbScale);
    model.boundValueChanged(0.1);
    EXPECT_NEAR(model.shownValue(0.1), 0.37, 1e-12) << "an outside change does not move a running drag";
    EXPECT_FALSE(model.dragChanged(37.0, 100, 0.1)) << "the same step again changes nothing";

    EXPECT_NEAR(model.dragEnded(), 0.37, 1e-12) << "the end overwrites the outside change";
    EXPECT_FALSE(model.isDragging());
    EXPECT_DOUBLE_EQ(model.shownValue(0.37), 0.37);
}

// 50 of 100 is 0.5, the bound value, so dragChanged returns false and the thumb keeps its normal
// scale. dragEnded still returns 0.5.
TEST(SteppedSliderDrag, ADragThatNeverChangesTheValueKeepsTheThumbAndStillHandsTheValueOver) {
    Model model({0, 1}, 0.01);
    model.boundValueChanged(0.5);
    EXPECT_FALSE(model.dragChanged(50, 100, 0.5));
    EXPECT_DOUBLE_EQ(model.thumbScale(), 1.0);
    EXPECT_DOUBLE_EQ(model.dragEnded(), 0.5);
}

}  // namespace
}  // namespace lumenvale
