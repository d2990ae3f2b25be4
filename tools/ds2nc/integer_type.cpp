/*
 * Picks a NetCDF type that holds every given label value exactly, trying the narrower type first
 * when the file is classic.
 */
#include <netcdf.h>

#include <algorithm>
#include <limits>

#include "tools/ds2nc/coordinates.h"

namespace ds2nc {

bool integer_type(std::span<const std::int64_t> values, bool classic, int& type, std::string& why) {
    if (!classic) {
        type = NC_INT64;
        return true;
    }
    // The range is symmetric, so -2147483648 is already too wide for NC_INT here; an empty list
    // passes and gets NC_INT.
    const auto within = [&](std::int64_t limit) {
        return std::all_of(values.begin(), values.end(),
                           [&](std::int64_t v) { return v >= -limit && v <= limit; });
    };
    if (within(std::numeric_limits<std::int32_t>::max())) {
        type = NC_INT;
        return true;
    }
    if (within(std::int64_t{1} << 53)) {
        type = NC_DOUBLE;
        return true;
    }
    why = "label values beyond 2^53 do not fit a classic-model file; use --format=netcdf4";
    return false;
}

}  // namespace ds2nc
