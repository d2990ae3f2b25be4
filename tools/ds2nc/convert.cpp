#include "tools/ds2nc/convert.h"

#include <netcdf.h>

#include <iostream>

#include "io/unit.h"
#include "tools/common/companion_main.h"
#include "tools/common/help_or_version.h"
#include "tools/common/output_file.h"
#include "tools/ds2nc/netcdf_plan.h"

namespace ds2nc {
namespace {

constexpr std::int64_t input_unit = 1;

int fail(const std::string& message) { return companion::fail("ds2nc", message); }

// NC_CLOBBER is in each mode because reserve has already created the file, empty, under the
// temporary name.
int create_mode(Format format) {
    switch (format) {
        case Format::netcdf4: return NC_CLOBBER | NC_NETCDF4;
        case Format::netcdf4_classic: return NC_CLOBBER | NC_NETCDF4 | NC_CLASSIC_MODEL;
        case Format::classic: return NC_CLOBBER;
        case Format::offset64: return NC_CLOBBER | NC_64BIT_OFFSET;
    }
    return NC_CLOBBER;
}

// The input listed and planned: everything that can go wrong with it is
// found here, before any file is created.
bool plan(const Options& o, companion::DatasetEntries& list, Layout& layout, Coordinates& c,
          std::string& why) {
    std::uintmax_t bytes = 0;
    if (!companion::open_dataset(input_unit, o.input, bytes, why)) return false;
    bool planned = companion::list_entries(input_unit, bytes, list, why);
    if (planned && list.grids.empty()) {
        why = "holds no GRID record";
        planned = false;
    }
    // The order matters: prepare_coordinates works on the layout that plan_layout fills, and the
    // first step that fails keeps the later ones from running.
    planned = planned && plan_layout(list, layout, why) && prepare_coordinates(o, layout, c, why);
    if (!planned) why = o.input + ": " + why;
    return planned;
}

// A dataset file holds no latitudes, so ds2nc cannot tell a pole-to-pole
// grid from another of the same size; but such a grid of an even number of
// rows has none at the equator, where Gaussian and centred grids (with an
// even number of rows as a rule) have none on the poles. Such a grid is not
// refused (it may be what the model has), but the guess is not left unsaid.
void warn_of_regular_guess(const Options& o, const Layout& layout) {
    if (o.grid != Grid::regular) return;
    for (const GridShape& g : layout.grids)
        if (g.dim2 % 2 == 0)
            std::cerr << "ds2nc: " << o.input
                      << ": warning: --grid=regular puts the first and last of " << g.dim2
                      << " rows on the poles; an even number of rows is most often a "
                         "Gaussian or a centred grid, with no row on a pole: if the records came "
                         "from one, --like=FILE.nc (the NetCDF file they came from), "
                         "--grid=gaussian or --grid=centred gives their latitudes\n";
}

std::string summary(const Layout& layout, std::size_t records, const std::string& output) {
    std::string names;
    for (const Variable& v : layout.variables) names += (names.empty() ? "" : ", ") + v.name;
    using companion::counted;
    return "ds2nc: " + counted(static_cast<long long>(records), "GRID record", "GRID records") +
           ", " + counted(static_cast<long long>(layout.steps.size()), "step", "steps") + " (" +
           names + ") written to " + output;
}

}  // namespace

int convert(const Options& o, const std::string& command_line) {
    std::string why;
    companion::DatasetEntries list;
    Layout layout;
    Coordinates c;
    if (!plan(o, list, layout, c, why)) return fail(why);
    for (const std::string& w : layout.warnings)
        std::cerr << "ds2nc: " << o.input << ": " << w << '\n';
    warn_of_regular_guess(o, layout);

    companion::OutputFile out;
    if (!out.reserve(o.output, "ds2nc", why)) return fail(why);
    NetcdfFile f;
    f.call([&] { return nc_create(out.temporary().c_str(), create_mode(o.format), &f.id); });
    if (!f.ok()) f.id = -1;  // no file to define, write or close
    FileIds ids;
    const Provenance p{command_line, list.entries - static_cast<std::int64_t>(list.grids.size())};
    define_file(f, o, list, layout, c, p, ids);
    if (f.ok()) write_coordinates(f, o, layout, c, ids);
    const bool read = !f.ok() || write_records(f, input_unit, list, layout, c, ids, why);
    io::disconnect(input_unit);
    if (f.id >= 0) {
        if (read && f.ok())
            f.call([&] { return nc_close(f.id); });
        else
            nc_abort(f.id);
    }
    if (!f.ok()) return fail("cannot write " + o.output + ": " + f.error());
    if (!read) return fail(o.input + ": " + why);
    if (!out.commit(why)) return fail(why);
    std::cout << summary(layout, list.grids.size(), o.output) << '\n';
    return 0;
}

}  // namespace ds2nc
