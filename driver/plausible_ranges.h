// The plausible ranges of the fields, as the scans take them.
#pragma once

#include <cmath>

#include "driver/count_outside.h"
#include "driver/plausibility.h"

inline constexpr Range temperature_range{least_temperature, most_temperature};
inline constexpr Range sea_level_pressure_range{least_sea_level_pressure, most_sea_level_pressure};

// LNSP is compared with the logs of the bounds: no exponential per point (a
// value within a rounding of a bound may fall either way).
inline Range log_surface_pressure_range() {
    static const Range range{std::log(least_surface_pressure), std::log(most_surface_pressure)};
    return range;
}
