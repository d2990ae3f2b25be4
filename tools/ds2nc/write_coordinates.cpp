/*
 * Writes the coordinate values into variables whose ids are already known. Grids and level axes
 * are matched by index across the ids, the layout and the values.
 */
#include <netcdf.h>

#include "tools/ds2nc/netcdf_plan.h"

namespace ds2nc {

void write_coordinates(NetcdfFile& f, const Options& options, const Layout& layout,
                       const Coordinates& c, const FileIds& ids) {
    if (options.step_seconds != 0 || c.like_times) {
        const std::size_t start = 0, count = c.times.size();
        f.call([&] { return nc_put_vara_double(f.id, ids.time, &start, &count, c.times.data()); });
    } else {
        // The copy gives the library the long long array it asks for, as int64_t may be another
        // type.
        const std::vector<long long> steps(layout.steps.begin(), layout.steps.end());
        const std::size_t start = 0, count = steps.size();
        f.call([&] { return nc_put_vara_longlong(f.id, ids.time, &start, &count, steps.data()); });
    }
    for (std::size_t g = 0; g < c.grids.size(); ++g) {
        // A negative id means that this grid has no such variable, so it is skipped.
        if (ids.lon[g] >= 0) write_doubles(f, ids.lon[g], c.grids[g].lon);
        if (ids.lat[g] >= 0) write_doubles(f, ids.lat[g], c.grids[g].lat);
        if (ids.weights[g] >= 0) write_doubles(f, ids.weights[g], c.grids[g].weights);
    }
    for (std::size_t a = 0; a < layout.axes.size(); ++a) {
        write_doubles(f, ids.axis[a], c.levels[a]);
        write_integers(f, ids.axis_code[a], layout.axes[a].codes);
    }
}

}  // namespace ds2nc
