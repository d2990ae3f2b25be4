/*
 * Paints a complete picture of one field into a raster: title, map, axes, colour bar and legend.
 * draw_field sizes and clears the raster first, and the helpers then draw over it at the places
 * the Layout gives, later strokes covering earlier ones. The map and the ticks must agree on which
 * way the rows run, so both turn them by north_first.
 */
#include <algorithm>
#include <cmath>

#include "tools/dsplot/picture.h"

namespace dsplot {
namespace {

struct Cell {
    std::int64_t x, y;
};

// Values run along dim1 first. With dim1 128 and dim2 64, index 130 is i = 2, j = 1; stored south
// first, it goes to row 62 counted from the top, so north is always up.
Cell cell_of(const Layout& l, std::size_t index) {
    const auto i = static_cast<std::int64_t>(index) % l.dim1;
    const auto j = static_cast<std::int64_t>(index) / l.dim1;
    const std::int64_t row = l.north_first ? j : l.dim2 - 1 - j;
    return {l.map_left + i * l.cell, l.map_top + row * l.cell};
}

// A ring 2 pixels wide just outside the cell.
void ring(Raster& r, const Layout& l, std::size_t index, Colour c) {
    const Cell p = cell_of(l, index);
    const std::int64_t k = Layout::ring, side = l.cell + 2 * k;
    // The top and bottom strips span the full side and cover the corners, so the two side strips
    // need only the height of the cell. For a cell of 4 pixels and a ring of 2, side is 8.
    r.fill(p.x - k, p.y - k, side, k, c);
    r.fill(p.x - k, p.y + l.cell, side, k, c);
    r.fill(p.x - k, p.y, k, l.cell, c);
    r.fill(p.x + l.cell, p.y, k, l.cell, c);
}

// Maps the minimum to 0 and the maximum to 1: with extremes 2 and 6, the value 3 gives 0.25. A
// constant field gets the middle of the scale, which avoids dividing by zero.
double fraction(double v, const Extremes& e) {
    return e.max > e.min ? (v - e.min) / (e.max - e.min) : 0.5;
}

void draw_map(Raster& r, const Layout& l, std::span<const double> values, const Extremes& e) {
    for (std::size_t index = 0; index < values.size(); ++index) {
        const double v = values[index];
        const Cell p = cell_of(l, index);
        r.fill(p.x, p.y, l.cell, l.cell,
               std::isfinite(v) ? scale_colour(fraction(v, e)) : no_value);
    }
    if (!e.found) return;
    // The rings lie on neighbouring cells, so they are drawn once all cells are filled. Where both
    // extremes share a cell, the maximum's ring covers the other.
    ring(r, l, e.min_at, min_marker);
    ring(r, l, e.max_at, max_marker);
}

// A text centred on x, kept within the picture's margins.
void centred_text(Raster& r, std::int64_t x, std::int64_t y, const std::string& text) {
    const std::int64_t w = text_width(text);
    // The upper bound is raised to the margin because std::clamp needs its bounds in order; a text
    // too wide for the picture then starts at the left margin.
    const std::int64_t left = std::clamp(x - w / 2, Layout::margin,
                                         std::max(Layout::margin, r.width - Layout::margin - w));
    draw_text(r, left, y, text, black);
}

void draw_bar(Raster& r, const Layout& l, const Drawing& d) {
    // Dividing by the width less one gives the first column 0 and the last exactly 1. A bar one
    // pixel wide divides by 1 instead of 0.
    const double last = static_cast<double>(l.bar_width > 1 ? l.bar_width - 1 : 1);
    for (std::int64_t c = 0; c < l.bar_width; ++c)
        r.fill(l.map_left + c, l.bar_top, 1, Layout::bar_height,
               scale_colour(static_cast<double>(c) / last));
    for (const Tick& t : d.values) {
        // A tick's place is a fraction of the bar: on a bar of 201 pixels, 0.5 falls on column
        // 100.
        const auto x = l.map_left + static_cast<std::int64_t>(std::lround(t.at * last));
        r.fill(x, l.bar_top + Layout::bar_height, 1, Layout::tick, black);
        centred_text(r, x, l.numbers_top, t.text);
    }
    if (!d.units.empty())
        draw_text(r, l.units_x, l.bar_top + (Layout::bar_height - text_height) / 2, d.units, black);
}

// Longitude ticks below the map, latitude ticks to its left, each at the
// centre of the position it names.
void draw_axes(Raster& r, const Layout& l, const Drawing& d) {
    const std::int64_t map_bottom = l.map_top + l.dim2 * l.cell;
    for (const Tick& t : d.longitudes) {
        // Here the place is a grid index, and the added half moves it from the cell's edge to its
        // middle: index 3 with cells of 4 pixels gives 14.
        const auto x = l.map_left + static_cast<std::int64_t>(
                                        std::lround((t.at + 0.5) * static_cast<double>(l.cell)));
        r.fill(x, map_bottom, 1, Layout::tick, black);
        centred_text(r, x, l.lon_top, t.text);
    }
    for (const Tick& t : d.latitudes) {
        // The same turn as in cell_of, but in floating point so that a latitude between two rows
        // keeps its fraction.
        const double row = l.north_first ? t.at : static_cast<double>(l.dim2 - 1) - t.at;
        const auto y = l.map_top + static_cast<std::int64_t>(
                                       std::lround((row + 0.5) * static_cast<double>(l.cell)));
        r.fill(l.map_left - Layout::tick, y, Layout::tick, 1, black);
        draw_text(r, l.map_left - Layout::tick - Layout::tick_gap - text_width(t.text),
                  y - text_height / 2, t.text, black);
    }
}

// A swatch of the extreme's colour with the marker's ring inside it, then
// the text.
void legend_line(Raster& r, std::int64_t y, Colour fill, Colour marker, bool marked,
                 const std::string& text) {
    const std::int64_t x = Layout::margin;
    r.fill(x, y, Layout::swatch, Layout::swatch, fill);
    // The marker is a square of 8 by 8 pixels with strokes 2 wide, which leaves a 4 by 4 hole
    // showing the fill colour.
    if (marked) {
        r.fill(x + 3, y + 3, 8, 2, marker);
        r.fill(x + 3, y + 9, 8, 2, marker);
        r.fill(x + 3, y + 5, 2, 4, marker);
        r.fill(x + 9, y + 5, 2, 4, marker);
    }
    draw_text(r, x + Layout::swatch + 6, y, text, black);
}

}  // namespace

void draw_field(Raster& r, const Layout& l, std::span<const double> values, const Extremes& e,
                const Drawing& d) {
    r.width = l.width;
    r.height = l.height;
    // Three bytes per pixel, all 255, give a white ground and wipe any earlier picture. This must
    // precede the drawing calls, which write into this buffer.
    r.rgb.assign(static_cast<std::size_t>(3 * l.width * l.height), 255);
    draw_text(r, Layout::margin, Layout::margin, d.title, black);
    draw_map(r, l, values, e);
    draw_axes(r, l, d);
    draw_bar(r, l, d);
    // Without a finite extreme both swatches take the no-value colour and carry no marker, as the
    // map has no rings either.
    const Colour low = e.found ? scale_colour(0.0) : no_value;
    const Colour high = e.found ? scale_colour(1.0) : no_value;
    legend_line(r, l.legend_top, low, min_marker, e.found, d.min_text);
    legend_line(r, l.legend_top + Layout::legend_line, high, max_marker, e.found, d.max_text);
}

}  // namespace dsplot
