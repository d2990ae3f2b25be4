// The numbers of the colour bar and the longitude and latitude ticks of
// the map: where each goes and its text.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/dsplot/options.h"

namespace dsplot {

struct Tick {
    double at = 0.0;  // position along the axis, in the axis's own measure
    std::string text;
};

// Round values from min to max (steps of 1, 2 or 5 times a power of ten)
// whose texts, centred on them, keep 8 pixels apart along a bar of
// `width` pixels; `at` is the fraction of the way from min to max. One tick
// at the middle when min equals max.
std::vector<Tick> value_ticks(double min, double max, std::int64_t width);

// Longitudes 0, 30E, 60E, ... 180, ... 30W (every 30, 60 or 90 degrees, as
// room allows on a map of dim1 columns of `cell` pixels); `at` is the
// column position, column i's centre at i, longitude i * 360 / dim1.
std::vector<Tick> longitude_ticks(std::int64_t dim1, std::int64_t cell);

// Latitudes 60S, 30S, EQ, 30N, 60N, ... (every 15, 30, 45 or 90 degrees, as
// room allows) within the rows' latitudes; `at` is the row position in
// storage order, row j's centre at j.
std::vector<Tick> latitude_ticks(std::span<const double> row_latitudes, std::int64_t cell);

// The latitude of each row in storage order (row 1 first) for the grid of
// the options; false for a grid of no latitudes or too few rows.
bool row_latitudes(Grid grid, std::int64_t dim2, bool north_first, std::vector<double>& lat);

}  // namespace dsplot
