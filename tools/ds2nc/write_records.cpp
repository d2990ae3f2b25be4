/*
 * Copies the grid records into their NetCDF variables in one pass through the dataset. Record r
 * goes where slot r of the layout says, after its rows or columns are turned round if the
 * coordinates ask for it.
 */
#include <netcdf.h>

#include "io/unit.h"
#include "tools/ds2nc/netcdf_plan.h"

namespace ds2nc {
namespace {

// The field with its rows or its columns in the other order.
void turn_round(std::span<const double> field, std::size_t rows, std::size_t columns,
                const GridCoordinates& g, std::vector<double>& turned) {
    // The buffer is reused from record to record. Columns vary fastest in both arrays; with 3 rows
    // reversed, output row 0 comes from field row 2.
    turned.resize(rows * columns);
    for (std::size_t j = 0; j < rows; ++j) {
        const std::size_t row = g.rows_reversed ? rows - 1 - j : j;
        for (std::size_t i = 0; i < columns; ++i) {
            const std::size_t column = g.columns_reversed ? columns - 1 - i : i;
            turned[j * columns + i] = field[row * columns + column];
        }
    }
}

}  // namespace

bool write_records(NetcdfFile& f, std::int64_t unit, const companion::DatasetEntries& list,
                   const Layout& layout, const Coordinates& c, const FileIds& ids,
                   std::string& why) {
    companion::FieldBuffers buffers = companion::buffers_for(list);
    std::vector<double> turned;
    if (!io::rewind(unit)) {
        why = "cannot position the file at its start";
        return false;
    }
    // A NetCDF error ends the loop but not with false: it stays in f, which the caller has to ask.
    // False means that the dataset could not be read.
    for (std::size_t r = 0; r < list.grids.size() && f.ok(); ++r) {
        // Repeated records are read too, and dropped afterwards.
        if (!companion::read_grid(unit, list.grids[r], buffers, why)) return false;
        const Slot& s = layout.slots[r];
        if (!s.kept) continue;
        const Variable& v = layout.variables[s.variable];
        const GridShape& g = layout.grids[v.grid];
        const GridCoordinates& gc = c.grids[v.grid];
        const auto rows = static_cast<std::size_t>(g.dim2),
                   columns = static_cast<std::size_t>(g.dim1);
        const double* values = buffers.field.data();
        if (gc.rows_reversed || gc.columns_reversed) {
            turn_round(buffers.field, rows, columns, gc, turned);
            values = turned.data();
        }
        const int var = ids.data[s.variable];
        if (v.axis >= 0) {
            // The indices are time, level, row and column. Counts of {1, 1, 64, 128} write one
            // horizontal field.
            const std::size_t start[] = {s.time, s.level, 0, 0}, count[] = {1, 1, rows, columns};
            f.call([&] { return nc_put_vara_double(f.id, var, start, count, values); });
        } else {
            const std::size_t start[] = {s.time, 0, 0}, count[] = {1, rows, columns};
            f.call([&] { return nc_put_vara_double(f.id, var, start, count, values); });
        }
    }
    return true;
}

}  // namespace ds2nc
