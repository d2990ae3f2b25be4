/*
 * Fills the coordinate values and integer types from the options and the layout. Times and grids
 * are worked out first, and a --like file is then applied to the same Coordinates. The first step
 * that fails ends the work with its reason in `why`.
 */
#include <netcdf.h>

#include "packing/packing.h"
#include "tools/ds2nc/netcdf_plan.h"

using toolkit::lvdcode;

namespace ds2nc {

bool prepare_coordinates(const Options& options, const Layout& layout, Coordinates& c,
                         std::string& why) {
    c = Coordinates{};
    const bool classic = classic_model(options.format);
    if (options.step_seconds != 0) {
        const TimeUnits units = time_units(options.step_seconds, options.start);
        c.time_type = NC_DOUBLE;
        c.time_units = units.units;
        if (!time_values(layout.steps, units.per_step, c.times, why)) return false;
    } else if (!integer_type(layout.steps, classic, c.time_type, why)) {
        return false;
    }
    for (const GridShape& g : layout.grids) {
        // One entry is added per grid size, so c.grids and layout.grids share their indices.
        c.grids.emplace_back();
        if (!grid_coordinates(options, g.dim1, g.dim2, c.grids.back(), why)) return false;
    }
    if (!options.like.empty() && !like_coordinates(options, layout, c, why)) return false;
    std::vector<std::int64_t> codes;
    for (const LevelAxis& a : layout.axes) {
        // The codes of the axes and the variables' own levels are pooled, so one integer type is
        // chosen to suit them together.
        codes.insert(codes.end(), a.codes.begin(), a.codes.end());
        std::vector<double> values(a.codes.size());
        lvdcode(values, a.codes, static_cast<std::int64_t>(a.codes.size()));
        c.levels.push_back(values);
    }
    for (const Variable& v : layout.variables) codes.push_back(v.level);
    return integer_type(codes, classic, c.level_type, why);
}

}  // namespace ds2nc
