// The coordinates ds2nc writes: the time axis from the steps and the
// latitudes and longitudes of a grid.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tools/ds2nc/options.h"

namespace ds2nc {

// CF time units for a step length given in seconds: the largest of days,
// hours, minutes and seconds that divides it, so every time is a whole
// number ("hours since 1979-01-01 00:00:00", 6 units per step).
struct TimeUnits {
    std::string units;
    std::int64_t per_step = 0;
};
TimeUnits time_units(std::int64_t step_seconds, const std::string& start);

// step x per_step for every step; false when a product leaves the range in
// which a double holds whole numbers exactly (2^53).
bool time_values(std::span<const std::int64_t> steps, std::int64_t per_step,
                 std::vector<double>& times, std::string& why);

// Latitudes and longitudes (degrees) of a dim1 x dim2 grid, row 1 (of dim2)
// at the south or the north end as the options say. Longitudes start at 0
// and step by 360 / dim1 (360 / (dim1 - 1) when the last column repeats the
// first). Regular latitudes run from pole to pole; Gaussian ones come with
// their weights.
struct GridCoordinates {
    std::vector<double> lon, lat, weights;
    // Taken from another file (--like): 2-D latitudes and longitudes over
    // (row, column) dimensions of those names, or 1-D ones in the file's
    // order, the records' rows or columns written the other way round
    // where that order is the reverse of theirs. Attributes to copy.
    bool two_d = false;
    std::string row_dim, column_dim;
    bool rows_reversed = false, columns_reversed = false;
    std::vector<std::pair<std::string, std::string>> lat_attributes, lon_attributes;
};
bool grid_coordinates(const Options& options, std::int64_t dim1, std::int64_t dim2,
                      GridCoordinates& grid, std::string& why);

// The type that holds every value exactly: 64-bit integers in netCDF-4;
// in the classic data model 32-bit integers when they fit, else doubles
// when every value is within 2^53. False when none does.
bool integer_type(std::span<const std::int64_t> values, bool classic, int& type, std::string& why);

}  // namespace ds2nc
