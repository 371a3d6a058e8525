/*
 * Drives a shown SteppedCircleSlider with mouse events against a value owned by a fixture that
 * logs each write. A drag changes only the label until the release, which writes the value once
 * and emits valueCommitted. Clicks write the snapped value under them, drags past the ends write
 * clamped bounds, and hiding the label widens the slider area. An outside change shows at once
 * when no drag runs.
 */
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

#include "Components/SteppedCircleSlider.h"

namespace lumenvale {
namespace {

// A slider over a value the test owns, counting the writes.
struct SliderFixture {
    // value and writes are declared before slider, so they are set up before the slider's binding
    // can read or write them.
    explicit SliderFixture(double initial, bool showLabel = true)
        : value(initial),
          slider(SteppedCircleSlider::Binding{[this] { return value; },
                                              [this](double v) {
                                                  value = v;
                                                  writes.push_back(v);
                                              }},
                 {0, 1}, 0.01, showLabel) {
        slider.resize(300, 30);
        slider.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&slider));
    }
    // The point at a fraction of the slider area's width, on its middle row.
    QPoint at(double fraction) const {
        const QRect area = slider.sliderArea();
        return QPoint(area.left() + qRound(fraction * area.width()), area.center().y());
    }

    double value;
    std::vector<double> writes;
    SteppedCircleSlider slider;
};

TEST(SteppedCircleSliderWidget, ADragMovesOnlyTheSliderAndWritesTheBindingOnceAtRelease) {
    SliderFixture f(0.8);
    int committed = 0;
    QObject::connect(&f.slider, &SteppedCircleSlider::valueCommitted, [&](double) { ++committed; });
    EXPECT_EQ(f.slider.labelText(), "80%");

    QTest::mousePress(&f.slider, Qt::LeftButton, {}, f.at(0.1));
    QTest::mouseMove(&f.slider, f.at(0.5));
    QTest::mouseMove(&f.slider, f.at(0.29));
    EXPECT_TRUE(f.writes.empty()) << "nothing is written while the drag runs";
    EXPECT_DOUBLE_EQ(f.value, 0.8);
    EXPECT_EQ(f.slider.labelText(), "29%");

    QTest::mouseRelease(&f.slider, Qt::LeftButton, {}, f.at(0.29));
    ASSERT_EQ(f.writes.size(), 1u);
    EXPECT_NEAR(f.writes.front(), 0.29, 1e-9);
    EXPECT_EQ(committed, 1);
    EXPECT_EQ(f.slider.labelText(), "29%");
}

TEST(SteppedCircleSliderWidget, AClickWritesTheSnappedValueUnderItAndDragsPastTheEndsClamp) {
    SliderFixture f(0.5);
    QTest::mouseClick(&f.slider, Qt::LeftButton, {}, f.at(0.5));
    ASSERT_EQ(f.writes.size(), 1u);
    // Writes 0.5 again even though the value did not change.
    EXPECT_NEAR(f.writes.back(), 0.5, 1e-9) << "a click on the thumb writes the value again";

    QTest::mousePress(&f.slider, Qt::LeftButton, {}, f.at(0.5));
    // Far past the right end, so the release writes the upper bound 1.0.
    QTest::mouseMove(&f.slider, QPoint(f.slider.width() + 80, 10));
    QTest::mouseRelease(&f.slider, Qt::LeftButton, {}, QPoint(f.slider.width() + 80, 10));
    EXPECT_DOUBLE_EQ(f.writes.back(), 1.0);

    QTest::mousePress(&f.slider, Qt::LeftButton, {}, f.at(0.5));
    QTest::mouseMove(&f.slider, QPoint(-80, 10));
    QTest::mouseRelease(&f.slider, Qt::LeftButton, {}, QPoint(-80, 10));
    EXPECT_DOUBLE_EQ(f.writes.back(), 0.0);
    // One write for the click and one for each of the two releases.
    EXPECT_EQ(f.writes.size(), 3u);
}

TEST(SteppedCircleSliderWidget, WithoutTheLabelTheAreaTakesTheWholeRow) {
    SliderFixture labelled(0.5, true);
    SliderFixture bare(0.5, false);
    // With the label shown, the area gives up the spacing plus the label's width.
    EXPECT_EQ(bare.slider.sliderArea().width() - labelled.slider.sliderArea().width(),
              SteppedCircleSlider::kSpacing + SteppedCircleSlider::kLabelWidth);
}

TEST(SteppedCircleSliderWidget, AnOutsideChangeShowsAtOnceWhenNoDragRuns) {
    SliderFixture f(0.5);
    f.value = 0.42;
    f.slider.boundValueChanged();
    EXPECT_EQ(f.slider.labelText(), "42%");
}

}  // namespace
}  // namespace lumenvale
