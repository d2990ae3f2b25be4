/*
 * Computes latitudes from the row index instead of adding up a step, so rounding errors do not
 * build up from row to row.
 */
#include "tools/common/row_latitudes.h"

namespace companion {

// For dim2 = 5: -90, -45, 0, 45, 90.
void regular_latitudes(std::int64_t dim2, std::vector<double>& lat) {
    const double intervals = static_cast<double>(dim2 - 1);
    lat.resize(static_cast<std::size_t>(dim2));
    for (std::size_t j = 0; j < lat.size(); ++j)
        lat[j] = -90.0 + (180.0 * static_cast<double>(j)) / intervals;
}

// For dim2 = 4: -67.5, -22.5, 22.5, 67.5.
void centred_latitudes(std::int64_t dim2, std::vector<double>& lat) {
    lat.resize(static_cast<std::size_t>(dim2));
    for (std::size_t j = 0; j < lat.size(); ++j)
        lat[j] = -90.0 + (180.0 * (static_cast<double>(j) + 0.5)) / static_cast<double>(dim2);
}

}  // namespace companion
