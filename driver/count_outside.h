// The scan of a field behind the plausibility checks.
#pragma once

#include <cstdint>
#include <span>

struct Outside {
    std::int64_t count = 0;   // values outside the range (not a number included)
    std::int64_t first = -1;  // index (from 0) of the first of them, -1 for none
};

// The values of `v` that do not lie within lo .. hi, bounds included.
Outside count_outside(std::span<const double> v, double lo, double hi);
