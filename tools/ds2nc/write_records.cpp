/*
 * Copies the grid records of a dataset into the data variables of a netCDF file, one at a time
 * through one set of buffers. The unit is rewound, the records are read in list order, and the
 * slot of each says whether and where it is written.
 */
#include <netcdf.h>

#include "io/unit.h"
#include "tools/ds2nc/netcdf_plan.h"

namespace ds2nc {

bool write_records(NetcdfFile& f, std::int64_t unit, const companion::DatasetEntries& list,
                   const Layout& layout, const FileIds& ids, std::string& why) {
    companion::FieldBuffers buffers = companion::buffers_for(list);
    if (!io::rewind(unit)) {
        why = "cannot position the file at its start";
        return false;
    }
    // The loop also stops once f.ok() is false, and the result is still true then: it speaks for
    // the reading alone, so the caller must check f as well.
    for (std::size_t r = 0; r < list.grids.size() && f.ok(); ++r) {
        if (!companion::read_grid(unit, list.grids[r], buffers, why)) return false;
        const Slot& s = layout.slots[r];
        if (!s.kept) continue;
        const Variable& v = layout.variables[s.variable];
        const GridShape& g = layout.grids[v.grid];
        const auto rows = static_cast<std::size_t>(g.dim2), columns = static_cast<std::size_t>(g.dim1);
        const int var = ids.data[s.variable];
        if (v.axis >= 0) {
            // The slowest dimension comes first and dim1 varies fastest: a 128x64 grid gives the
            // count {1, 1, 64, 128}.
            const std::size_t start[] = {s.time, s.level, 0, 0}, count[] = {1, 1, rows, columns};
            f.check(nc_put_vara_double(f.id, var, start, count, buffers.field.data()));
        } else {
            const std::size_t start[] = {s.time, 0, 0}, count[] = {1, rows, columns};
            f.check(nc_put_vara_double(f.id, var, start, count, buffers.field.data()));
        }
    }
    return true;
}

}  // namespace ds2nc
