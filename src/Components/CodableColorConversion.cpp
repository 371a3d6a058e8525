#include "Components/CodableColorConversion.h"

#include <algorithm>
#include <cmath>

namespace lumenvale {
namespace {

double unit(double component) {
    return std::isfinite(component) ? std::clamp(component, 0.0, 1.0) : 0.0;
}

}  // namespace

CodableColor codableColor(const QColor& color) {
    if (!color.isValid()) {
        return CodableColor{0, 0, 0, 1};
    }
    // toRgb() gives sRGB for every model; extended RGB beyond the sRGB gamut is clamped.
    const QColor srgb = color.spec() == QColor::ExtendedRgb ? color.toExtendedRgb() : color.toRgb();
    return CodableColor{unit(srgb.redF()), unit(srgb.greenF()), unit(srgb.blueF()), unit(srgb.alphaF())};
}

QColor toQColor(const CodableColor& color) {
    return QColor::fromRgbF(static_cast<float>(unit(color.red)), static_cast<float>(unit(color.green)),
                            static_cast<float>(unit(color.blue)), static_cast<float>(unit(color.alpha)));
}

}  // namespace lumenvale
