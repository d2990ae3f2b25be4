/*
 * Fills one grid's longitudes, latitudes and, for Gaussian grids, weights from its size and the
 * options. Longitudes are computed first, then one branch per grid kind sets the latitudes and
 * returns; a kind that is neither index, regular nor centred is handled as Gaussian. On false,
 * `why` holds the reason and the grid may already be partly filled.
 */
#include <algorithm>

#include "tools/common/gaussian_latitudes.h"
#include "tools/common/row_latitudes.h"
#include "tools/ds2nc/coordinates.h"

namespace ds2nc {
namespace {

using companion::centred_latitudes;
using companion::gaussian_latitudes;
using companion::max_gaussian_latitudes;
using companion::regular_latitudes;

// A cyclic row repeats its first meridian at 360, so the circle is divided by one column less: 5
// columns give 0, 90, 180, 270, 360 when cyclic and 0, 72, 144, 216, 288 when not. The caller
// refuses a cyclic dim1 below 2, which would divide by zero.
void longitudes(std::int64_t dim1, bool cyclic, std::vector<double>& lon) {
    const double columns = static_cast<double>(cyclic ? dim1 - 1 : dim1);
    lon.resize(static_cast<std::size_t>(dim1));
    for (std::size_t i = 0; i < lon.size(); ++i)
        lon[i] = (360.0 * static_cast<double>(i)) / columns;
}

}  // namespace

bool grid_coordinates(const Options& options, std::int64_t dim1, std::int64_t dim2,
                      GridCoordinates& grid, std::string& why) {
    grid = GridCoordinates{};
    if (options.grid == Grid::index) return true;
    if (options.cyclic && dim1 < 2) {
        why = "a cyclic grid needs at least 2 columns, not " + std::to_string(dim1);
        return false;
    }
    longitudes(dim1, options.cyclic, grid.lon);
    if (options.grid == Grid::regular) {
        if (dim2 < 2) {
            why = "a regular grid needs at least 2 rows, not " + std::to_string(dim2);
            return false;
        }
        regular_latitudes(dim2, grid.lat);
        if (options.north_first) std::reverse(grid.lat.begin(), grid.lat.end());
        return true;
    }
    if (options.grid == Grid::centred) {
        centred_latitudes(dim2, grid.lat);
        if (options.north_first) std::reverse(grid.lat.begin(), grid.lat.end());
        return true;
    }
    if (dim2 > max_gaussian_latitudes) {
        why = "Gaussian latitudes are computed for at most " +
              std::to_string(max_gaussian_latitudes) + " rows, not " + std::to_string(dim2);
        return false;
    }
    grid.lat.resize(static_cast<std::size_t>(dim2));
    grid.weights.resize(static_cast<std::size_t>(dim2));
    gaussian_latitudes(grid.lat, grid.weights);  // north to south
    // The turn is on the opposite condition to the branches above, because these rows start in the
    // north. Weights turn with the latitudes so that one index still means one row.
    if (!options.north_first) {
        std::reverse(grid.lat.begin(), grid.lat.end());
        std::reverse(grid.weights.begin(), grid.weights.end());
    }
    return true;
}

}  // namespace ds2nc
