/*
 * Writes the pressure results as the variable psl of a new NetCDF file modelled on the
 * temperature's file. The definitions come first: define_grid fills a Result with the dimensions,
 * define_psl builds the variable on them, and global_attributes adds the file's attributes. After
 * nc_enddef the coordinate values are copied and write_steps stores one record after another. The
 * file is built under a temporary name and committed once it has closed and the result source has
 * finished without trouble. Temperature that is not NetCDF is passed to
 * write_grib_coordinates_result instead.
 */
#include <netcdf.h>

#include <algorithm>
#include <ctime>
#include <sstream>

#include "tools/common/netcdf/netcdf_reason.h"
#include "tools/common/output_file.h"
#include "tools/model/netcdf_copy.h"
#include "tools/model/result_records.h"
#include "tools/model/run.h"
#include "tools/nc2ds/netcdf_input.h"

namespace model {
namespace {

using nc2ds::text_attribute;

// Collects what the defining functions learn about the output for the steps that write data. dims
// and lengths run in parallel, in the order of psl's dimensions. time_pos is an index into both,
// not a dimension id, and stays -1 when the temperature has no time dimension.
struct Result {
    int nc = -1, psl = -1;
    std::vector<std::string> copied;  // variables whose values are copied
    std::vector<int> dims;            // of psl in `nc`
    std::vector<std::size_t> lengths;
    int time_pos = -1;
    bool single = true;  // psl as floats
};

// The length passed leaves out the terminating null, since a NetCDF text attribute stores its own
// length.
bool put_text(int nc, int var, const char* name, const std::string& text, std::string& why) {
    const int status = nc_put_att_text(nc, var, name, text.size(), text.c_str());
    if (status != NC_NOERR)
        why = std::string("cannot write the attribute ") + name + ": " + nc_strerror(status);
    return status == NC_NOERR;
}

// A name the input does not have counts as success, so a stale entry in an attribute does not stop
// the run. The variable named by bounds is copied too: time with bounds time_bnds puts both names
// into copied.
bool copy_named(int in, int out, const std::string& name, Result& r, std::string& why) {
    const int var = nc2ds::find_variable(in, name);
    if (var < 0) return true;
    if (define_copy(in, var, out, why) < 0) return false;
    r.copied.push_back(name);
    const auto bounds = text_attribute(in, var, "bounds");
    return !bounds || copy_named(in, out, *bounds, r, why);
}

// The temperature's dimensions but its level, their coordinates, its
// auxiliary coordinates and grid mapping.
bool define_grid(const Field& ta, Result& r, std::string& why) {
    const int in = ta.netcdf->id();
    nc2ds::Shape shape;
    if (!nc2ds::variable_shape(in, ta.var, shape, why)) return false;
    for (std::size_t d = 0; d < shape.dims.size(); ++d) {
        // Leaving out the level closes the gap in the order: temperature on (lev, time, lat, lon)
        // gives psl on (time, lat, lon).
        if (shape.dims[d] == ta.level_dim) continue;
        const int cv = nc2ds::coordinate_variable(in, shape.dims[d]);
        // Taken before the push_back below, so the size is the position the time dimension is
        // about to get: 0 in an output of (time, lat, lon), even if the level came first in the
        // input.
        if (shape.dims[d] == ta.time_dim) r.time_pos = static_cast<int>(r.dims.size());
        int id = -1;
        // A dimension the output already has is looked up and reused, because defining the same
        // name twice is an error in NetCDF.
        if (nc_inq_dimid(r.nc, shape.names[d].c_str(), &id) != NC_NOERR &&
            nc_def_dim(r.nc, shape.names[d].c_str(), shape.lengths[d], &id) != NC_NOERR) {
            why = "cannot define the dimension " + shape.names[d];
            return false;
        }
        r.dims.push_back(id);
        r.lengths.push_back(shape.lengths[d]);
        if (cv >= 0 && !copy_named(in, r.nc, shape.names[d], r, why)) return false;
    }
    // Both attributes are lists of names parted by blanks, so they are joined and split together.
    // Coordinates "lat lon" and grid mapping "crs" give three names; an absent attribute adds
    // none.
    std::istringstream aux(text_attribute(in, ta.var, "coordinates").value_or("") + " " +
                           text_attribute(in, ta.var, "grid_mapping").value_or(""));
    for (std::string name; aux >> name;)
        if (!copy_named(in, r.nc, name, r, why)) return false;
    return true;
}

// The time is taken in UTC with gmtime_r, which the Z at its end states.
std::string history_line(const Options& o) {
    char date[32] = "";
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::string line = std::string(date) + ":";
    for (const std::string& word : o.command) line += " " + word;
    return line;
}

// The global attributes of the temperature's file, its history led by this
// run's command line.
bool global_attributes(int in, const Options& o, int out, std::string& why) {
    int natts = 0;
    nc_inq_varnatts(in, NC_GLOBAL, &natts);
    for (int a = 0; a < natts; ++a) {
        char att[NC_MAX_NAME + 1] = "";
        // history is left out of the copying because it is written below with this run's line in
        // front.
        if (nc_inq_attname(in, NC_GLOBAL, a, att) != NC_NOERR || std::string(att) == "history")
            continue;
        if (nc_copy_att(in, NC_GLOBAL, att, out, NC_GLOBAL) != NC_NOERR) {
            why = std::string("cannot copy the global attribute ") + att;
            return false;
        }
    }
    // The newest line comes first; the earlier text follows after a newline, or nothing if there
    // was none.
    const auto earlier = text_attribute(in, NC_GLOBAL, "history");
    return put_text(out, NC_GLOBAL, "history", history_line(o) + (earlier ? "\n" + *earlier : ""),
                    why);
}

// Needs the dimension ids in r.dims, so define_grid has to run before it.
bool define_psl(const Field& ta, const Options& o, Result& r, std::string& why) {
    const int in = ta.netcdf->id();
    const int status = nc_def_var(r.nc, "psl", o.double_precision ? NC_DOUBLE : NC_FLOAT,
                                  static_cast<int>(r.dims.size()), r.dims.data(), &r.psl);
    if (status != NC_NOERR) {
        why = std::string("cannot define psl: ") + nc_strerror(status);
        return false;
    }
    bool ok = put_text(r.nc, r.psl, "standard_name", "air_pressure_at_mean_sea_level", why) &&
              put_text(r.nc, r.psl, "long_name", "Sea Level Pressure", why) &&
              put_text(r.nc, r.psl, "units", "Pa", why);
    // psl repeats these attributes so that it refers to the auxiliary coordinates and grid mapping
    // that define_grid copied. After a failure the remaining ones are skipped and why keeps its
    // reason.
    for (const char* att : {"coordinates", "grid_mapping"})
        if (const auto text = text_attribute(in, ta.var, att); ok && text)
            ok = put_text(r.nc, r.psl, att, *text, why);
    return ok;
}

bool write_steps(const Inputs& in, const ResultSource& pmsl, Result& r, Progress& progress,
                 std::string& why, bool& refused) {
    // One record covers the whole grid at a single time. With lengths (12, 90, 180) and time
    // first, count is (1, 90, 180), and step 5 starts at (4, 0, 0).
    std::vector<std::size_t> start(r.dims.size(), 0), count = r.lengths;
    if (r.time_pos >= 0) count[static_cast<std::size_t>(r.time_pos)] = 1;
    const std::size_t steps = in.ta.steps();
    // Stays empty for double output, where the record's values are handed to NetCDF directly.
    std::vector<float> floats(r.single ? in.ta.points() : 0);
    return read_results(
        pmsl, in.ta.points(),
        [&](std::int64_t step, std::span<const double> v, std::string& w) {
            // Tested before step - 1 becomes a start index, so a stray record cannot be written
            // outside the time axis.
            if (step < 1 || static_cast<std::size_t>(step) > steps) {
                w = pmsl.path + ": a record of step " + std::to_string(step) + " among " +
                    std::to_string(steps) + " steps";
                return false;
            }
            if (r.time_pos >= 0)
                start[static_cast<std::size_t>(r.time_pos)] = static_cast<std::size_t>(step - 1);
            if (r.single)  // float32 psl, converted here into one buffer for every step
                std::transform(v.begin(), v.end(), floats.begin(),
                               [](double x) { return static_cast<float>(x); });
            int system_error = 0;
            const int status = companion::netcdf_call(
                [&] {
                    return r.single ? nc_put_vara_float(r.nc, r.psl, start.data(), count.data(),
                                                        floats.data())
                                    : nc_put_vara_double(r.nc, r.psl, start.data(), count.data(),
                                                         v.data());
                },
                system_error);
            if (status != NC_NOERR)
                w = "cannot write psl: " + companion::netcdf_reason(status, system_error);
            progress.show("writing", static_cast<std::size_t>(step), steps);
            return status == NC_NOERR;
        },
        why, refused);
}

}  // namespace

bool write_netcdf_result(const Inputs& in, const Options& o, const ResultSource& pmsl,
                         Progress& progress, std::string& why) {
    if (in.ta.origin != Origin::netcdf)
        return write_grib_coordinates_result(in, o, pmsl, progress, why);
    companion::OutputFile out;
    if (!out.reserve(o.output, "kelmar-model", why)) return false;
    Result r;
    r.single = !o.double_precision;
    const int source = in.ta.netcdf->id();
    int system_error = 0;
    int status = companion::netcdf_call(
        [&] { return nc_create(out.temporary().c_str(), creation_mode(source), &r.nc); },
        system_error);
    if (status != NC_NOERR) {
        why = "cannot write " + o.output + ": " + companion::netcdf_reason(status, system_error);
        return false;
    }
    // Dimensions, variables and attributes are settled before nc_enddef, and values are written
    // after it. define_grid leads because the other two build on its file contents or its Result.
    bool ok = define_grid(in.ta, r, why) && define_psl(in.ta, o, r, why) &&
              global_attributes(source, o, r.nc, why);
    // The call is made only if the definitions succeeded; otherwise status still holds the success
    // of nc_create and why keeps the earlier reason.
    if (ok && (status = companion::netcdf_call([&] { return nc_enddef(r.nc); }, system_error)) !=
                  NC_NOERR)
        why = "cannot write: " + companion::netcdf_reason(status, system_error);
    ok = ok && status == NC_NOERR && copy_values(source, r.nc, r.copied, why);
    bool refused = false;
    // Remembers that the results were about to be read, since ok may turn false in write_steps and
    // would no longer tell this.
    const bool reading = ok;
    ok = ok && write_steps(in, pmsl, r, progress, why, refused);
    // The file is closed while the run's processes end; it takes its name
    // only once they have all ended well.
    status = companion::netcdf_call([&] { return nc_close(r.nc); }, system_error);
    // A failed close is reported only if nothing failed before, so that the first reason is not
    // overwritten.
    if (ok && status != NC_NOERR)
        why = "cannot write " + o.output + ": " + companion::netcdf_reason(status, system_error);
    ok = ok && status == NC_NOERR;
    // The source is asked for its end only if reading began and was not refused. Its trouble
    // replaces why even after another failure, and it also fails a run whose records were all
    // written.
    if (std::string trouble; reading && !refused && !pmsl.finished(trouble)) {
        why = trouble;
        ok = false;
    }
    ok = ok && out.commit(why);
    // Several helpers give reasons without the output's name; it is put in front unless the text
    // has it already.
    if (!ok && why.find(o.output) == std::string::npos) why = o.output + ": " + why;
    return ok;
}

}  // namespace model
