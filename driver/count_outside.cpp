#include "driver/count_outside.h"

Outside count_outside(std::span<const double> v, double lo, double hi) {
    // One pass without a branch counts them (a value that is not a number
    // fails both comparisons); only a field with such values is looked at
    // again for the first.
    std::int64_t count = 0;
    for (const double x : v) count += !(x >= lo && x <= hi);
    Outside out{count, -1};
    if (count == 0) return out;
    for (std::size_t i = 0; i < v.size(); ++i)
        if (!(v[i] >= lo && v[i] <= hi)) {
            out.first = static_cast<std::int64_t>(i);
            break;
        }
    return out;
}
