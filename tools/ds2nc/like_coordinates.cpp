/*
 * Takes the coordinates of the --like file for the records' single grid. like_coordinates reads
 * the file, compares sizes, then accepts either 1-D axes, which may require turning the records
 * round, or 2-D ones as they stand, and last the times. `c.grids` must already have its one entry.
 * On false, `c` may be partly changed.
 */
#include <netcdf.h>

#include <cmath>

#include "tools/ds2nc/like_file.h"
#include "tools/ds2nc/netcdf_plan.h"

namespace ds2nc {
namespace {

// +1 for strictly increasing values, -1 for strictly decreasing, 0 else.
int direction(const std::vector<double>& v) {
    // Each pair of neighbours can only clear a flag, so equal neighbours clear both and give 0.
    // Non-finite values are refused separately because 1, 2, infinity would pass as increasing.
    bool up = true, down = true;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (!std::isfinite(v[i])) return 0;
        if (i > 0) {
            up = up && v[i] > v[i - 1];
            down = down && v[i] < v[i - 1];
        }
    }
    return v.size() == 1 || up ? 1 : down ? -1 : 0;
}

bool all_finite(const std::vector<double>& v) {
    for (double x : v)
        if (!std::isfinite(x)) return false;
    return true;
}

std::string grid_text(std::size_t columns, std::size_t rows) {
    return std::to_string(columns) + " x " + std::to_string(rows);
}

// 1-D coordinates: the records' rows lie south-first (or north-first) and
// their columns west to east; where the file's order is the other, the
// records are written turned round so that each value keeps its place.
bool one_dimensional(const Options& o, const LikeCoordinates& like, GridCoordinates& g,
                     std::string& why) {
    const int lat = direction(like.lat.values), lon = direction(like.lon.values);
    if (lat == 0 || lon == 0) {
        why = like.path + ": its " + (lat == 0 ? "latitudes" : "longitudes") +
              " are not strictly increasing or decreasing";
        return false;
    }
    g.lat = like.lat.values;
    g.lon = like.lon.values;
    // An increasing latitude means the file is south-first, so it disagrees with the records
    // exactly when they are north-first; a decreasing one disagrees when they are not. A single
    // row reports +1 but has no order, hence the size test.
    g.rows_reversed = g.lat.size() > 1 && (lat > 0) == o.north_first;
    g.columns_reversed = g.lon.size() > 1 && lon < 0;
    return true;
}

bool take_times(const LikeCoordinates& like, const Layout& layout, Coordinates& c,
                std::string& why) {
    // An axis with more times than asked for arrives without values, so the message takes its
    // length from the shape.
    if (like.time.shape.size() != 1 || like.time.values.size() != layout.steps.size() ||
        !all_finite(like.time.values)) {
        why = like.path + ": its time axis has " + std::to_string(like.time.shape.front()) +
              " times" + (all_finite(like.time.values) ? "" : ", not all finite") +
              "; the records have " + std::to_string(layout.steps.size()) +
              (layout.steps.size() == 1 ? " step" : " steps");
        return false;
    }
    c.times = like.time.values;
    c.time_type = NC_DOUBLE;
    c.like_times = true;
    c.time_attributes = like.time.attributes;
    return true;
}

}  // namespace

bool like_coordinates(const Options& o, const Layout& layout, Coordinates& c, std::string& why) {
    if (layout.grids.size() != 1) {
        why = "--like gives one grid, and the records have " + std::to_string(layout.grids.size()) +
              " sizes";
        return false;
    }
    const GridShape& shape = layout.grids.front();
    LikeCoordinates like;
    // The bound is the size of a full 2-D field, the largest that latitudes or longitudes of a
    // matching grid can need.
    const auto values = static_cast<std::size_t>(shape.dim1 * shape.dim2);
    if (!read_like(o.like, values, layout.steps.size(), like, why)) return false;
    const auto columns = static_cast<std::size_t>(shape.dim1),
               rows = static_cast<std::size_t>(shape.dim2);
    // This must precede any use of the values: they are left unread when too many, and matching
    // shapes show that they were within the bound.
    if (like.columns() != columns || like.rows() != rows) {
        why = like.path + ": its grid is " + grid_text(like.columns(), like.rows()) +
              " (longitudes x latitudes), the records' " + grid_text(columns, rows);
        return false;
    }
    GridCoordinates& g = c.grids.front();
    // Clears whatever the grid held before, so that no earlier weights or reversal flags remain
    // beside the new coordinates.
    g = GridCoordinates{};
    g.lat_attributes = like.lat.attributes;
    g.lon_attributes = like.lon.attributes;
    if (like.two_d()) {
        if (!all_finite(like.lat.values) || !all_finite(like.lon.values)) {
            why = like.path + ": its latitudes or longitudes are not all finite";
            return false;
        }
        g.two_d = true;
        g.lat = like.lat.values;
        g.lon = like.lon.values;
        // The file's dimension names, unless one is a name ds2nc gives a
        // variable of its own (the 2-D lat and lon are not coordinate
        // variables and may not share a dimension's name).
        const auto own = [](const std::string& name, const char* other) {
            return name == "lat" || name == "lon" || name == "time" ? std::string(other) : name;
        };
        // Dimensions "lat" and "lon" become "y" and "x". The replacement can itself clash: "lat"
        // and "y" both end as "y", so the column dimension becomes "y_2" below.
        g.row_dim = own(like.lat.dims[0], "y");
        g.column_dim = own(like.lat.dims[1], "x");
        if (g.row_dim == g.column_dim) g.column_dim = g.row_dim + "_2";
    } else if (!one_dimensional(o, like, g, why)) {
        return false;
    }
    // Times are taken from the file only when no step length is given and the file has a time
    // axis; otherwise the call succeeds with the times in `c` untouched.
    return o.step_seconds != 0 || !like.has_time || take_times(like, layout, c, why);
}

}  // namespace ds2nc
