#include <algorithm>

#include "tools/dsplot/picture.h"

namespace dsplot {

std::int64_t default_cell(std::int64_t dim1, std::int64_t dim2) {
    return std::max<std::int64_t>(1, std::min(384 / dim1, 384 / dim2));
}

// texts: the title and the two legend lines.
Layout plan_picture(std::int64_t dim1, std::int64_t dim2, std::int64_t cell, bool north_first,
                    std::span<const std::string> texts) {
    Layout l;
    l.dim1 = dim1;
    l.dim2 = dim2;
    l.cell = cell;
    l.north_first = north_first;
    std::int64_t content = std::max<std::int64_t>(dim1 * cell, 128);
    for (std::size_t k = 0; k < texts.size(); ++k) {
        const std::int64_t indent = k == 0 ? 0 : Layout::swatch + 6;
        content = std::max(content, indent + text_width(texts[k]));
    }
    l.map_top = Layout::margin + text_height + Layout::title_gap;
    l.bar_top = l.map_top + dim2 * cell + Layout::bar_gap;
    l.bar_width = content;
    l.legend_top = l.bar_top + Layout::bar_height + Layout::legend_gap;
    l.width = content + 2 * Layout::margin;
    l.height = l.legend_top + Layout::legend_line + text_height + Layout::margin;
    return l;
}

}  // namespace dsplot
