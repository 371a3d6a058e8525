#pragma once

namespace lumenvale {

// The overlay colour: four components, each 0…1. Stored as {"red", "green", "blue", "alpha"}.
struct CodableColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1.0;

    bool operator==(const CodableColor&) const = default;
};

}  // namespace lumenvale
