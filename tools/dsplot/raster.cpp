/*
 * Writes and reads pixels at three bytes each, row by row, within the raster's bounds.
 */
#include <algorithm>

#include "tools/dsplot/picture.h"

namespace dsplot {

// Clipped to the raster.
void Raster::fill(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, Colour c) {
    const std::int64_t x0 = std::max<std::int64_t>(x, 0), y0 = std::max<std::int64_t>(y, 0);
    // With x -3 and w 5, columns 0 and 1 are painted; a rectangle wholly outside leaves an empty
    // range.
    const std::int64_t x1 = std::min(x + w, width), y1 = std::min(y + h, height);
    for (std::int64_t row = y0; row < y1; ++row)
        for (std::int64_t col = x0; col < x1; ++col) {
            const auto p = static_cast<std::size_t>(3 * (row * width + col));
            rgb[p] = c.r;
            rgb[p + 1] = c.g;
            rgb[p + 2] = c.b;
        }
}

Colour Raster::at(std::int64_t x, std::int64_t y) const {
    // A point outside reads as the default Colour, indistinguishable from a black pixel.
    if (x < 0 || y < 0 || x >= width || y >= height) return {};
    const auto p = static_cast<std::size_t>(3 * (y * width + x));
    return {rgb[p], rgb[p + 1], rgb[p + 2]};
}

}  // namespace dsplot
