/*
 * Finds the two neighbouring stops around t and mixes them channel by channel, rounding to the
 * nearest whole number.
 */
#include <cmath>

#include "tools/dsplot/picture.h"

namespace dsplot {

Colour scale_colour(double t) {
    static constexpr Colour stops[] = {{49, 54, 149},   {69, 117, 180},  {116, 173, 209},
                                       {171, 217, 233}, {255, 255, 191}, {253, 174, 97},
                                       {244, 109, 67},  {215, 48, 39},   {165, 0, 38}};
    constexpr int last = 8;
    // Written as a negation so that NaN ends here too and never reaches the cast to int.
    if (!(t > 0.0)) return stops[0];
    if (t >= 1.0) return stops[last];
    const double at = t * last;
    // t is below 1 here, so k is at most 7 and k + 1 stays in the table; t = 0.55 gives at = 4.4,
    // k = 4, f = 0.4.
    const int k = static_cast<int>(at);
    const double f = at - k;
    const auto mix = [f](std::uint8_t a, std::uint8_t b) {
        return static_cast<std::uint8_t>(std::lround(a + (b - a) * f));
    };
    const Colour& a = stops[k];
    const Colour& b = stops[k + 1];
    return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
}

}  // namespace dsplot
