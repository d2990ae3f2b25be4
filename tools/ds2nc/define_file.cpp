/*
 * Defines everything the NetCDF file will hold before any data is written: global attributes, the
 * time axis, the grids, the level axes and then the data variables. Each step appends the ids it
 * gets to FileIds in the order of the layout, so a variable's grid and axis numbers index those
 * lists directly, and the later writing steps receive the same ids. Nothing is returned: convert
 * learns of a failure from the state of the NetcdfFile.
 */
#include <netcdf.h>

#include <algorithm>

#include "dataset/label.h"
#include "packing/packing.h"
#include "tools/ds2nc/netcdf_plan.h"

using toolkit::nc4to8;
namespace label_word = toolkit::label_word;

namespace ds2nc {
namespace {

// Above this many bytes a record is chunked by groups of whole rows.
constexpr std::size_t chunk_bytes = std::size_t{4} << 20;

// Only blanks at the end go: "PMSL  " gives "PMSL", and a text of blanks alone gives an empty one.
std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

void put_texts(NetcdfFile& f, int var,
               const std::vector<std::pair<std::string, std::string>>& texts) {
    for (const auto& [name, text] : texts) put_text(f, var, name.c_str(), text);
}

// The axis takes one of three forms. Without a step length it carries the times and attributes of
// the --like file if there are any, else the bare step numbers. A step length given in the options
// goes before both and makes a CF time axis with units and calendar.
void define_time(NetcdfFile& f, const Options& o, const Coordinates& c, FileIds& ids) {
    ids.time_dim = define_dimension(f, "time", NC_UNLIMITED);
    ids.time = define_variable(f, "time", c.time_type, {ids.time_dim});
    if (c.like_times && o.step_seconds == 0) {
        put_texts(f, ids.time, c.time_attributes);
        put_text(f, ids.time, "toolkit_times", "as in " + o.like + ", one per step in step order");
        return;
    }
    if (o.step_seconds == 0) {
        put_text(f, ids.time, "long_name", "time step");
        put_text(f, ids.time, "comment", "the step numbers of the records' labels");
        return;
    }
    put_text(f, ids.time, "standard_name", "time");
    put_text(f, ids.time, "long_name", "time");
    put_text(f, ids.time, "units", c.time_units);
    put_text(f, ids.time, "calendar", o.calendar);
    put_text(f, ids.time, "axis", "T");
    put_double(f, ids.time, "toolkit_step_seconds", static_cast<double>(o.step_seconds));
    put_text(f, ids.time, "comment", "time = start + step number x step length");
}

void define_lat_lon(NetcdfFile& f, const GridShape& g, const GridCoordinates& gc,
                    std::initializer_list<int> lat_dims, std::initializer_list<int> lon_dims,
                    int& lat, int& lon) {
    lon = define_variable(f, g.lon, NC_DOUBLE, lon_dims);
    lat = define_variable(f, g.lat, NC_DOUBLE, lat_dims);
    // One non-empty list is enough to copy both and leave out the standard attributes, so copied
    // and standard ones never mix on a grid.
    if (!gc.lat_attributes.empty() || !gc.lon_attributes.empty()) {
        put_texts(f, lon, gc.lon_attributes);
        put_texts(f, lat, gc.lat_attributes);
        return;
    }
    put_text(f, lon, "standard_name", "longitude");
    put_text(f, lon, "long_name", "longitude");
    put_text(f, lon, "units", "degrees_east");
    put_text(f, lon, "axis", "X");
    put_text(f, lat, "standard_name", "latitude");
    put_text(f, lat, "long_name", "latitude");
    put_text(f, lat, "units", "degrees_north");
    put_text(f, lat, "axis", "Y");
}

// Defines the two dimensions in every case, but the coordinate variables only when there are
// values for them. Two-dimensional coordinates lie over dimensions with names of their own;
// one-dimensional ones share the name of their dimension, which makes them coordinate variables in
// netCDF.
void define_grid(NetcdfFile& f, const GridShape& g, const GridCoordinates& gc, FileIds& ids) {
    const int lon_dim =
        define_dimension(f, gc.two_d ? gc.column_dim : g.lon, static_cast<std::size_t>(g.dim1));
    const int lat_dim =
        define_dimension(f, gc.two_d ? gc.row_dim : g.lat, static_cast<std::size_t>(g.dim2));
    ids.lon_dim.push_back(lon_dim);
    ids.lat_dim.push_back(lat_dim);
    int lon = -1, lat = -1, weights = -1;
    if (gc.two_d)
        define_lat_lon(f, g, gc, {lat_dim, lon_dim}, {lat_dim, lon_dim}, lat, lon);
    else if (!gc.lon.empty())
        define_lat_lon(f, g, gc, {lat_dim}, {lon_dim}, lat, lon);
    // Weights must come with latitudes: lat would otherwise still be -1, which is NC_GLOBAL, and
    // the comment would land on the file instead of the variable.
    if (!gc.weights.empty()) {
        weights = define_variable(f, g.weights, NC_DOUBLE, {lat_dim});
        put_text(f, weights, "long_name", "Gaussian weights");
        put_text(f, lat, "comment", "Gaussian latitudes: the zeros of the Legendre polynomial");
    }
    // An id of -1 is stored too, so that the lists stay in step with the grid numbers.
    ids.lon.push_back(lon);
    ids.lat.push_back(lat);
    ids.weights.push_back(weights);
}

// Each axis gets two variables over one dimension: the decoded levels as doubles, and the codes as
// the labels hold them, in the integer or double type chosen for them.
void define_axis(NetcdfFile& f, const LevelAxis& a, const Coordinates& c, FileIds& ids) {
    const int dim = define_dimension(f, a.name, a.codes.size());
    const int axis = define_variable(f, a.name, NC_DOUBLE, {dim});
    put_text(f, axis, "long_name", "level");
    put_text(f, axis, "axis", "Z");
    put_text(f, axis, "comment", "the level codes decoded; the codes are in " + a.code_name);
    const int code = define_variable(f, a.code_name, c.level_type, {dim});
    put_text(f, code, "long_name", "level code of the records' labels");
    ids.axis_dim.push_back(dim);
    ids.axis.push_back(axis);
    ids.axis_code.push_back(code);
}

// One record per chunk, or whole rows of it for large records.
void set_storage(NetcdfFile& f, const Options& o, int var, const GridShape& g, bool levels) {
    // The classic formats have neither chunks nor compression.
    if (o.format != Format::netcdf4 && o.format != Format::netcdf4_classic) return;
    const auto dim1 = static_cast<std::size_t>(g.dim1), dim2 = static_cast<std::size_t>(g.dim2);
    // A grid of 360 x 181 has rows of 2880 bytes; 1456 would fit in 4 MiB, so the clamp gives all
    // 181. With 7200 x 3600 a row takes 57600 bytes and a chunk holds 72 rows. A row longer than 4
    // MiB gives 0, raised to 1, as a chunk length must not be zero.
    const std::size_t rows = std::clamp<std::size_t>(chunk_bytes / (8 * dim1), 1, dim2);
    const std::size_t with_levels[] = {1, 1, rows, dim1}, without[] = {1, rows, dim1};
    f.call(
        [&] { return nc_def_var_chunking(f.id, var, NC_CHUNKED, levels ? with_levels : without); });
    // The two ones switch on the shuffle filter and deflate itself; level 0 leaves the data
    // uncompressed.
    if (o.deflate > 0) f.call([&] { return nc_def_var_deflate(f.id, var, 1, 1, o.deflate); });
}

// Gives one line per record, in the order of v.records, with no newline after the last.
std::string labels_text(const companion::DatasetEntries& list, const Variable& v) {
    std::string text;
    for (std::size_t r : v.records) {
        if (!text.empty()) text += '\n';
        text += companion::describe_label(list.grids[r].label);
    }
    return text;
}

void define_variable_of(NetcdfFile& f, const Options& o, const companion::DatasetEntries& list,
                        const Layout& layout, const Coordinates& c, const Variable& v,
                        FileIds& ids) {
    const GridShape& g = layout.grids[v.grid];
    const int lat = ids.lat_dim[v.grid], lon = ids.lon_dim[v.grid];
    const int time = ids.time_dim;
    // A negative axis means that the variable has no level dimension; its single level is then
    // kept in the attribute toolkit_level.
    const bool levels = v.axis >= 0;
    // Time comes first because the classic data model allows an unlimited dimension only in that
    // place.
    const int var =
        levels ? define_variable(f, v.name, NC_DOUBLE,
                                 {time, ids.axis_dim[static_cast<std::size_t>(v.axis)], lat, lon})
               : define_variable(f, v.name, NC_DOUBLE, {time, lat, lon});
    set_storage(f, o, var, g, levels);
    if (v.name_word == nc4to8("PMSL")) {
        put_text(f, var, "standard_name", "air_pressure_at_mean_sea_level");
        put_text(f, var, "units", o.pmsl_units);
        put_text(f, var, "long_name", "Sea Level Pressure");
    }
    // Two-dimensional latitudes and longitudes cannot be found through the dimension names, so CF
    // has the variable name them.
    if (c.grids[v.grid].two_d) put_text(f, var, "coordinates", g.lat + " " + g.lon);
    // The fill value must have the variable's own type and be set before data is written, hence
    // here and as a double.
    if (v.gaps) put_double(f, var, "_FillValue", NC_FILL_DOUBLE);
    // The kind is taken from the first record alone, so v.records must not be empty.
    const auto& first = list.grids[v.records.front()].label;
    put_text(f, var, "toolkit_kind", trimmed(companion::word_text(first[label_word::kind])));
    put_text(f, var, "toolkit_name", trimmed(companion::word_text(v.name_word)));
    if (!levels) put_integer(f, var, "toolkit_level", c.level_type, v.level);
    put_text(f, var, "toolkit_labels", labels_text(list, v));
    put_text(f, var, "toolkit_label_words", "kind step name level dim1 dim2 aux density");
    ids.data.push_back(var);
}

void define_globals(NetcdfFile& f, const Options& o, const Provenance& p) {
    put_text(f, NC_GLOBAL, "Conventions", "CF-1.8");
    put_text(f, NC_GLOBAL, "title", "GRID records of the dataset file " + o.input);
    put_text(f, NC_GLOBAL, "source",
             "dataset file " + o.input + " of the KELMAR diagnostics toolkit");
    put_text(f, NC_GLOBAL, "history", p.command_line);
    put_text(f, NC_GLOBAL, "toolkit_writer", "ds2nc, the KELMAR toolkit's NetCDF converter");
    put_text(f, NC_GLOBAL, "toolkit_input", o.input);
    put_text(f, NC_GLOBAL, "toolkit_rows",
             o.north_first ? "north-first: row 1 (dim2) of every record is the northernmost"
                           : "south-first: row 1 (dim2) of every record is the southernmost");
    // Stored as a double, which every format can hold; the classic ones have no 64-bit integers.
    if (p.other_entries > 0)
        put_double(f, NC_GLOBAL, "toolkit_other_entries", static_cast<double>(p.other_entries));
}

}  // namespace

void define_file(NetcdfFile& f, const Options& o, const companion::DatasetEntries& list,
                 const Layout& layout, const Coordinates& c, const Provenance& p, FileIds& ids) {
    define_globals(f, o, p);
    define_time(f, o, c, ids);
    // Grids and axes go before the variables, which look up their dimension ids by number.
    for (std::size_t g = 0; g < layout.grids.size(); ++g)
        define_grid(f, layout.grids[g], c.grids[g], ids);
    for (const LevelAxis& a : layout.axes) define_axis(f, a, c, ids);
    for (const Variable& v : layout.variables) define_variable_of(f, o, list, layout, c, v, ids);
    // Leaves define mode: in the classic formats data can be written only after this call.
    f.call([&] { return nc_enddef(f.id); });
}

}  // namespace ds2nc
