// The stored overlay colour and the colour shown or picked are the same colour: sRGB both ways.

#include <QColor>

#include <gtest/gtest.h>

#include <string>

#include "Components/CodableColorConversion.h"

namespace lumenvale {
namespace {

// QColor keeps 16-bit components, and half floats in extended RGB.
constexpr double kTolerance = 2.5e-4;

// Compares each component within kTolerance, since a round trip through QColor does not return the
// exact doubles.
void expectNear(const CodableColor& actual, const CodableColor& expected) {
    EXPECT_NEAR(actual.red, expected.red, kTolerance);
    EXPECT_NEAR(actual.green, expected.green, kTolerance);
    EXPECT_NEAR(actual.blue, expected.blue, kTolerance);
    EXPECT_NEAR(actual.alpha, expected.alpha, kTolerance);
}

// A colour picked in one QColor model and the sRGB components it must be stored as.
struct PickCase {
    const char* name;
    QColor picked;
    CodableColor stored;
};

class PickedColour : public ::testing::TestWithParam<PickCase> {};

// Storing must give sRGB components, showing them must give an Rgb-spec QColor equal at 16-bit
// precision to the picked one, and storing the shown colour must give back exactly the stored
// value.
TEST_P(PickedColour, IsStoredAsItsSRGBComponentsAndReadsBackAsTheSameColour) {
    const PickCase& c = GetParam();
    const CodableColor stored = codableColor(c.picked);
    expectNear(stored, c.stored);

    const QColor shown = toQColor(stored);
    EXPECT_EQ(shown.spec(), QColor::Rgb);
    // An invalid QColor has no RGB value to compare; the table expects it stored as opaque black.
    if (c.picked.isValid()) {
        EXPECT_EQ(shown.rgba64(), c.picked.toRgb().rgba64()) << "what is shown is what was picked";
    }
    EXPECT_EQ(codableColor(shown), stored) << "writing what is shown changes nothing";
}

// One row per model, for example HSV hue 0 at full saturation and value is stored as pure red, and
// CMYK with only cyan as green plus blue.
INSTANTIATE_TEST_SUITE_P(
    Models, PickedColour,
    ::testing::Values(PickCase{"Rgb", QColor::fromRgbF(0.2f, 0.4f, 0.6f, 0.5f), {0.2, 0.4, 0.6, 0.5}},
                      PickCase{"Hsv", QColor::fromHsvF(0.0f, 1.0f, 1.0f, 0.25f), {1.0, 0.0, 0.0, 0.25}},
                      PickCase{"Hsl", QColor::fromHslF(1.0f / 3, 1.0f, 0.5f), {0.0, 1.0, 0.0, 1.0}},
                      PickCase{"Cmyk", QColor::fromCmykF(1.0f, 0.0f, 0.0f, 0.0f), {0.0, 1.0, 1.0, 1.0}},
                      PickCase{"ExtendedRgbWithinSRGB",
                               QColor::fromRgbF(0.1f, 0.2f, 0.3f).toExtendedRgb(),
                               {0.1, 0.2, 0.3, 1.0}},
                      PickCase{"Invalid", QColor(), {0.0, 0.0, 0.0, 1.0}}),
    [](const ::testing::TestParamInfo<PickCase>& info) { return std::string(info.param.name); });

TEST(CodableColorConversion, ComponentsOutsideTheUnitRangeAreClampedBothWays) {
    expectNear(codableColor(QColor::fromRgbF(1.4f, -0.2f, 0.5f)), {1.0, 0.0, 0.5, 1.0});
    const QColor shown = toQColor(CodableColor{2.0, -1.0, 0.5, 1.5});
    EXPECT_FLOAT_EQ(shown.redF(), 1.0f);
    EXPECT_FLOAT_EQ(shown.greenF(), 0.0f);
    EXPECT_FLOAT_EQ(shown.alphaF(), 1.0f);
}

}  // namespace
}  // namespace lumenvale
