/*
 * Works out the pixel geometry before anything is drawn. The left edge comes first, then the width
 * of the bar, then the positions from top to bottom, each built on the one above, and the total
 * size last.
 */
#include <algorithm>

#include "tools/dsplot/picture.h"

namespace dsplot {

std::int64_t default_cell(std::int64_t dim1, std::int64_t dim2) {
    // Integer division: 144 x 73 gives min(2, 5) = 2 pixels, and a side over 384 gives 0, raised
    // to 1. Neither size may be 0.
    return std::max<std::int64_t>(1, std::min(384 / dim1, 384 / dim2));
}

// texts.lines: the title and the two legend lines.
Layout plan_picture(std::int64_t dim1, std::int64_t dim2, std::int64_t cell, bool north_first,
                    const Texts& texts) {
    Layout l;
    l.dim1 = dim1;
    l.dim2 = dim2;
    l.cell = cell;
    l.north_first = north_first;
    if (texts.latitude_width > 0)
        l.map_left = Layout::margin + texts.latitude_width + Layout::tick_gap + Layout::tick;
    const std::int64_t units =
        texts.units.empty() ? 0 : Layout::units_gap + text_width(texts.units);
    // The bar is as wide as the map, or the texts, whichever is wider.
    std::int64_t bar = std::max<std::int64_t>(dim1 * cell, 128);
    for (std::size_t k = 0; k < texts.lines.size(); ++k) {
        const std::int64_t indent = k == 0 ? 0 : Layout::swatch + 6;
        // Lines start at the margin, not at map_left, and may run under the units, so both are
        // taken off what the bar must add.
        bar = std::max(bar,
                       Layout::margin + indent + text_width(texts.lines[k]) - l.map_left - units);
    }
    l.map_top = Layout::margin + text_height + Layout::title_gap;
    const std::int64_t map_bottom = l.map_top + dim2 * cell;
    l.lon_top = texts.longitudes ? map_bottom + Layout::tick + Layout::tick_gap : map_bottom;
    l.bar_top = (texts.longitudes ? l.lon_top + text_height : map_bottom) + Layout::bar_gap;
    l.bar_width = bar;
    l.units_x = l.map_left + bar + Layout::units_gap;
    l.numbers_top = l.bar_top + Layout::bar_height + Layout::tick + Layout::tick_gap;
    l.legend_top = l.numbers_top + text_height + Layout::legend_gap;
    l.width = l.map_left + bar + units + Layout::margin;
    l.height = l.legend_top + Layout::legend_line + text_height + Layout::margin;
    return l;
}

}  // namespace dsplot
