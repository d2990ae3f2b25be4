#include "driver/reduction.h"

#include <algorithm>
#include <cmath>

std::int64_t reduce_to_sea_level(std::span<double> pmsl, std::span<const double> rlnsp,
                                 std::span<const double> phis, double gam, double siglow) {
    // Both products are the same at every point; computing them once keeps
    // every rounding of the formula.
    const double lapse_to_ground = (gam * 8000.0) * (1.0 - siglow);
    const double half_gam = gam * 0.5;
    const std::size_t n = std::min({pmsl.size(), rlnsp.size(), phis.size()});
    std::int64_t first_bad = -1;
    for (std::size_t i = 0; i < n; ++i) {
        const double ts = lapse_to_ground + pmsl[i];
        const double tbar = ts + (half_gam * phis[i]) / grav;
        const double column = tbar * rgas;
        const double exponent = phis[i] / column + rlnsp[i];
        pmsl[i] = std::exp(exponent);
        // An overflow, a division by zero or an operation without a number
        // anywhere in the formula leaves a non-finite column term, exponent
        // or result. The first two are looked at as well as the result: an
        // overflowing column term vanishes in the quotient, and a negative
        // geopotential over a zero column term gives a pressure of 0.
        const bool sound =
            std::isfinite(column) && std::isfinite(exponent) && std::isfinite(pmsl[i]);
        if (!sound && first_bad < 0) first_bad = static_cast<std::int64_t>(i);
    }
    return first_bad;
}
