#include "driver/reduction.h"

#include <cmath>

std::int64_t reduce_to_sea_level(std::span<double> pmsl, std::span<const double> rlnsp,
                                 std::span<const double> phis, double gam, double siglow) {
    // Both products are the same at every point; computing them once keeps
    // every rounding of the formula.
    const double lapse_to_ground = (gam * 8000.0) * (1.0 - siglow);
    const double half_gam = gam * 0.5;
    const std::size_t n = pmsl.size();
    for (std::size_t i = 0; i < n; ++i) {
        const double ts = lapse_to_ground + pmsl[i];
        const double tbar = ts + (half_gam * phis[i]) / grav;
        pmsl[i] = std::exp(phis[i] / (tbar * rgas) + rlnsp[i]);
    }
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isfinite(pmsl[i])) return static_cast<std::int64_t>(i);
    return -1;
}
