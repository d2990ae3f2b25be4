// A picture of one record: the map of its values (one square cell of
// pixels per grid point, dim1 across, dim2 up), a title, a colour bar from
// the minimum (left) to the maximum (right), and a legend line for each of
// them; the grid point of the minimum is ringed in white on the map, that
// of the maximum in black (a ring 2 pixels wide just outside the cell).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/dsplot/ticks.h"

namespace dsplot {

struct Colour {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Colour&) const = default;
};

inline constexpr Colour white{255, 255, 255}, black{0, 0, 0}, no_value{128, 128, 128};
inline constexpr Colour min_marker = white, max_marker = black;

// The colour of a value at fraction t (0 to 1) of the way from the minimum
// to the maximum: nine stops from dark blue through pale yellow to dark red,
// linear in between.
Colour scale_colour(double t);

// 8-bit RGB pixels, row by row from the top.
struct Raster {
    std::int64_t width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    void fill(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, Colour c);
    Colour at(std::int64_t x, std::int64_t y) const;
};

// Text in a 5 x 7 pixel font drawn twice its size: 12 pixels of advance
// per character, 14 pixels high: letters, digits and common punctuation;
// characters the font lacks are drawn as '?'.
inline constexpr std::int64_t text_height = 14;
std::int64_t text_width(std::string_view text);
void draw_text(Raster& raster, std::int64_t x, std::int64_t y, std::string_view text, Colour c);

// The finite extremes of a field and where they lie (first occurrence,
// counted from 0 in storage order); found is false when no value is finite.
struct Extremes {
    bool found = false;
    double min = 0.0, max = 0.0;
    std::size_t min_at = 0, max_at = 0;
};
Extremes field_extremes(std::span<const double> values);

// Where everything goes. The map's top-left corner is (map_left, map_top);
// grid point (i, j), counted from 0 along dim1 and dim2, fills the cell at
// x = map_left + i * cell and, rows south-first, y = map_top + (dim2 - 1 -
// j) * cell (north-first: map_top + j * cell). Latitude texts stand left of
// the map (map_left is then beyond the margin) and longitude texts below
// it; the colour bar starts at map_left, its numbers below it and the
// units to its right.
struct Layout {
    static constexpr std::int64_t margin = 10, title_gap = 8, bar_gap = 10, bar_height = 16,
                                  legend_gap = 8, legend_line = text_height + 6, swatch = 14,
                                  ring = 2, tick = 4, tick_gap = 3, units_gap = 8;
    std::int64_t dim1 = 0, dim2 = 0, cell = 0;
    bool north_first = false;
    std::int64_t map_left = margin, map_top = 0, lon_top = 0, bar_top = 0, bar_width = 0,
                 numbers_top = 0, units_x = 0, legend_top = 0;
    std::int64_t width = 0, height = 0;
};

// The pieces of text a layout makes room for: the title and the legend
// lines, the widest latitude text (0 without latitude ticks), whether there
// are longitude ticks, and the units (or "").
struct Texts {
    std::span<const std::string> lines;
    std::int64_t latitude_width = 0;
    bool longitudes = false;
    std::string units;
};
Layout plan_picture(std::int64_t dim1, std::int64_t dim2, std::int64_t cell, bool north_first,
                    const Texts& texts);
// The cell that dsplot chooses: the largest that keeps both sides of the
// map within 384 pixels, at least 1.
std::int64_t default_cell(std::int64_t dim1, std::int64_t dim2);
// The largest picture side dsplot draws.
inline constexpr std::int64_t max_side = 16384;

struct Drawing {
    std::string title, min_text, max_text, units;
    std::vector<Tick> longitudes, latitudes, values;
};
void draw_field(Raster& raster, const Layout& layout, std::span<const double> values,
                const Extremes& e, const Drawing& d);

// Writes an RGB PNG file; false with libpng's reason.
bool write_png(const std::string& path, const Raster& raster, std::string& why);

}  // namespace dsplot
