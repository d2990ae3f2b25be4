/*
 * Finds both finite extremes in one pass; strict comparisons keep the first of equal values.
 */
#include <cmath>

#include "tools/dsplot/picture.h"

namespace dsplot {

Extremes field_extremes(std::span<const double> values) {
    Extremes e;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double v = values[i];
        if (!std::isfinite(v)) continue;
        // Until found is set, the first finite value passes both tests and becomes both extremes.
        if (!e.found || v < e.min) {
            e.min = v;
            e.min_at = i;
        }
        if (!e.found || v > e.max) {
            e.max = v;
            e.max_at = i;
        }
        e.found = true;
    }
    return e;
}

}  // namespace dsplot
