/*
 * Writes the sea level pressure as a NetCDF-4 file whose coordinates come from the GRIB
 * temperature. grid_of takes the latitudes, longitudes and time origin from the first message,
 * define lays out the dimensions, variables and attributes, and each_result then hands over the
 * records one by one. The NetCDF status is carried from call to call, so the first failure skips
 * the rest. The data go to a temporary file, and the commit is reached only after a close without
 * error.
 */
#include <eccodes.h>
#include <netcdf.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <tuple>

#include "tools/common/netcdf/netcdf_reason.h"
#include "tools/common/output_file.h"
#include "tools/model/result_records.h"
#include "tools/model/run.h"

namespace model {
namespace {

struct Grid {
    bool reduced = false;
    std::vector<double> lat, lon;  // per row and column, or per point of a reduced grid
    std::string time_units;        // hours since the first validity time
};

// `n` is the room in `v` when the array is asked for, so `v` is sized first. If the size cannot be
// had, `v` ends empty and the second call is not made.
bool doubles(codes_handle* h, const char* key, std::vector<double>& v, std::string& why) {
    std::size_t n = 0;
    int error = codes_get_size(h, key, &n);
    v.resize(n);
    if (error == CODES_SUCCESS) error = codes_get_double_array(h, key, v.data(), &n);
    if (error != CODES_SUCCESS)
        why = std::string("cannot get the ") + key + ": " + codes_get_error_message(error);
    return error == CODES_SUCCESS;
}

// The latitudes and longitudes of the first message's points, as rows and
// columns on a regular grid.
bool grid_of(const Field& ta, Grid& g, std::string& why) {
    // The caller owns the handle that message() returns; the unique_ptr deletes it on each way
    // out, the failed ones included.
    std::unique_ptr<codes_handle, int (*)(codes_handle*)> h(ta.message(0, why),
                                                            codes_handle_delete);
    std::vector<double> lat, lon;
    if (h == nullptr || !doubles(h.get(), "latitudes", lat, why) ||
        !doubles(h.get(), "longitudes", lon, why))
        return false;
    // set_grid in grib_fields.cpp gives a reduced grid one row that holds all its points, so ny
    // tells the two layouts apart.
    g.reduced = ta.ny == 1;
    long date = 0, time = 0;
    codes_get_long(h.get(), "validityDate", &date);
    codes_get_long(h.get(), "validityTime", &time);
    char units[64];
    // The message is one of time 0, so this origin belongs to the first entry of ta.times. A date
    // of 20200102 and a time of 600 give "hours since 2020-01-02 06:00:00".
    std::snprintf(units, sizeof units, "hours since %04ld-%02ld-%02ld %02ld:%02ld:00", date / 10000,
                  date / 100 % 100, date % 100, time / 100, time % 100);
    g.time_units = units;
    if (g.reduced) {
        g.lat = lat;
        g.lon = lon;
        return true;
    }
    // Row j starts at point j * nx: with nx = 4, the latitudes are those of points 0, 4 and 8, and
    // the first 4 points give the longitudes.
    for (std::size_t j = 0; j < ta.ny; ++j) g.lat.push_back(lat[j * ta.nx]);
    g.lon.assign(lon.begin(), lon.begin() + static_cast<std::ptrdiff_t>(ta.nx));
    return true;
}

int put_text(int nc, int var, const char* name, const std::string& text) {
    return nc_put_att_text(nc, var, name, text.size(), text.c_str());
}

struct Ids {
    int time = -1, lat = -1, lon = -1, psl = -1;
};

// Needs a file still in define mode. An id in `v` is valid only if the returned status is
// NC_NOERR, as a failure leaves the later ones at -1.
int define(int nc, const Field& ta, const Grid& g, const Options& o, Ids& v) {
    int dt = -1, dy = -1, dx = -1, status = nc_def_dim(nc, "time", ta.steps(), &dt);
    if (g.reduced) {
        if (status == NC_NOERR) status = nc_def_dim(nc, "values", ta.nx, &dx);
        if (status == NC_NOERR) status = nc_def_var(nc, "lat", NC_DOUBLE, 1, &dx, &v.lat);
        if (status == NC_NOERR) status = nc_def_var(nc, "lon", NC_DOUBLE, 1, &dx, &v.lon);
    } else {
        if (status == NC_NOERR) status = nc_def_dim(nc, "lat", ta.ny, &dy);
        if (status == NC_NOERR) status = nc_def_dim(nc, "lon", ta.nx, &dx);
        if (status == NC_NOERR) status = nc_def_var(nc, "lat", NC_DOUBLE, 1, &dy, &v.lat);
        if (status == NC_NOERR) status = nc_def_var(nc, "lon", NC_DOUBLE, 1, &dx, &v.lon);
    }
    // psl has two dimensions on a reduced grid, time and values, and netCDF then reads only the
    // first two entries; the third matters on a regular grid alone.
    const int dims[3] = {dt, g.reduced ? dx : dy, dx};
    if (status == NC_NOERR) status = nc_def_var(nc, "time", NC_DOUBLE, 1, &dt, &v.time);
    if (status == NC_NOERR)
        status = nc_def_var(nc, "psl", o.double_precision ? NC_DOUBLE : NC_FLOAT, g.reduced ? 2 : 3,
                            dims, &v.psl);
    // The first element is spelled as a std::tuple so that the type of the list can be deduced;
    // the others convert to it. The ids are copied here, hence after the variables are defined.
    for (auto [var, name, text] : {std::tuple{v.lat, "units", "degrees_north"},
                                   {v.lat, "standard_name", "latitude"},
                                   {v.lon, "units", "degrees_east"},
                                   {v.lon, "standard_name", "longitude"},
                                   {v.time, "standard_name", "time"},
                                   {v.time, "calendar", "standard"},
                                   {v.psl, "standard_name", "air_pressure_at_mean_sea_level"},
                                   {v.psl, "long_name", "Sea Level Pressure"},
                                   {v.psl, "units", "Pa"}})
        if (status == NC_NOERR) status = put_text(nc, var, name, text);
    if (status == NC_NOERR) status = put_text(nc, v.time, "units", g.time_units);
    if (g.reduced && status == NC_NOERR) status = put_text(nc, v.psl, "coordinates", "lat lon");
    return status;
}

}  // namespace

bool write_grib_coordinates_result(const Inputs& in, const Options& o, const ResultSource& pmsl,
                                   Progress& progress, std::string& why) {
    Grid g;
    if (!grid_of(in.ta, g, why)) return false;
    companion::OutputFile out;
    if (!out.reserve(o.output, "kelmar-model", why)) return false;
    int nc = -1;
    Ids v;
    // errno as the first failing call of the definitions leaves it: the
    // calls after a failure are not made.
    errno = 0;
    int status = nc_create(out.temporary().c_str(), NC_CLOBBER | NC_NETCDF4, &nc);
    if (status == NC_NOERR) status = define(nc, in.ta, g, o, v);
    std::string history;
    for (const std::string& word : o.command) history += (history.empty() ? "" : " ") + word;
    if (status == NC_NOERR) status = put_text(nc, NC_GLOBAL, "history", history);
    if (status == NC_NOERR) status = put_text(nc, NC_GLOBAL, "Conventions", "CF-1.8");
    if (status == NC_NOERR) status = nc_enddef(nc);
    if (status == NC_NOERR) status = nc_put_var_double(nc, v.lat, g.lat.data());
    if (status == NC_NOERR) status = nc_put_var_double(nc, v.lon, g.lon.data());
    std::vector<double> hours;
    // ta.times is in seconds and the units count hours from its first entry: times 21600 s apart
    // become 0, 6, 12.
    for (double t : in.ta.times) hours.push_back((t - in.ta.times.front()) / 3600.0);
    if (status == NC_NOERR) status = nc_put_var_double(nc, v.time, hours.data());
    bool ok = status == NC_NOERR;
    if (!ok) why = "cannot write " + o.output + ": " + companion::netcdf_reason(status, errno);
    const std::size_t steps = in.ta.steps();
    ok = ok &&
         each_result(
             pmsl, in.ta.points(),
             [&](std::int64_t step, std::span<const double> values, std::string& w) {
                 // Steps count from 1 and the time index from 0. A step out of range is refused
                 // here, before step - 1 is used as an index: with 4 times, steps 1 to 4 go to
                 // indices 0 to 3.
                 if (step < 1 || static_cast<std::size_t>(step) > steps) {
                     w = pmsl.path + ": a record of step " + std::to_string(step);
                     return false;
                 }
                 const std::size_t start[3] = {static_cast<std::size_t>(step - 1), 0, 0};
                 // One time and the whole grid. On a reduced grid the second entry is the number
                 // of points and the third is not read. The values are doubles, which netCDF
                 // converts when psl is a float.
                 const std::size_t count[3] = {1, g.reduced ? in.ta.nx : in.ta.ny, in.ta.nx};
                 int system_error = 0;
                 const int s = companion::netcdf_call(
                     [&] { return nc_put_vara_double(nc, v.psl, start, count, values.data()); },
                     system_error);
                 if (s != NC_NOERR)
                     w = "cannot write " + o.output + ": " +
                         companion::netcdf_reason(s, system_error);
                 progress.show("writing", static_cast<std::size_t>(step), steps);
                 return s == NC_NOERR;
             },
             why);
    int system_error = 0;
    // The file is closed after a failure too, as long as it was created. The close can itself
    // write buffered data, so its status counts as much as that of the writes.
    status =
        nc >= 0 ? companion::netcdf_call([&] { return nc_close(nc); }, system_error) : NC_NOERR;
    // A close that fails after an earlier failure does not replace the first reason in `why`.
    if (ok && status != NC_NOERR)
        why = "cannot write " + o.output + ": " + companion::netcdf_reason(status, system_error);
    return ok && status == NC_NOERR && out.commit(why);
}

}  // namespace model
