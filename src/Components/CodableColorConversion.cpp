#include "Components/CodableColorConversion.h"

#include <algorithm>
#include <cmath>

namespace lumenvale {
namespace {

constexpr double kMax = 65535.0;

double unit(double component) {
    return std::isfinite(component) ? std::clamp(component, 0.0, 1.0) : 0.0;
}

}  // namespace

CodableColor codableColor(const QColor& color) {
    if (!color.isValid()) {
        return CodableColor{0, 0, 0, 1};
    }
    // toRgb() gives sRGB for every model (extended RGB clamped to its gamut); the 16-bit components are
    // read in double precision, so that what is stored is exactly what a view shows.
    const QRgba64 srgb = color.toRgb().rgba64();
    return CodableColor{srgb.red() / kMax, srgb.green() / kMax, srgb.blue() / kMax, srgb.alpha() / kMax};
}

QColor toQColor(const CodableColor& color) {
    auto channel = [](double component) {
        return static_cast<quint16>(std::lround(unit(component) * kMax));
    };
    return QColor::fromRgba64(channel(color.red), channel(color.green), channel(color.blue),
                              channel(color.alpha));
}

}  // namespace lumenvale
