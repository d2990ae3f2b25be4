// Writes the seed corpus of netcdf_fuzzer into a directory: a small model's
// output (temperature on sigma or hybrid levels, surface pressure, packed
// or not, orography) in each NetCDF-3 format.
//
//   make_netcdf_seeds DIRECTORY
#include <netcdf.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Prints the library's message for a failed status and returns false, so calls joined with && stop
// at the first failure and only that one is reported.
bool ok(int status) {
    if (status != NC_NOERR) std::fprintf(stderr, "make_netcdf_seeds: %s\n", nc_strerror(status));
    return status == NC_NOERR;
}

// The length is given explicitly, so the attribute holds the characters without a terminating
// null.
bool text(int nc, int var, const char* name, const std::string& value) {
    return ok(nc_put_att_text(nc, var, name, value.size(), value.data()));
}

// time 2, lev 3, lat 4, lon 5; hybrid levels (a, b, p0) with `hybrid`, ps
// packed as shorts with `packed`.
bool write_model(const std::string& path, int format, bool hybrid, bool packed) {
    int nc = -1, time = -1, lev = -1, lat = -1, lon = -1, vt = -1, vlev = -1, vlat = -1, vlon = -1;
    int va = -1, vb = -1, vp0 = -1, vta = -1, vps = -1, vorog = -1;
    // When creation fails there is no open file yet, so this is the one early return that skips
    // nc_close.
    if (!ok(nc_create(path.c_str(), NC_CLOBBER | format, &nc))) return false;
    bool good = ok(nc_def_dim(nc, "time", NC_UNLIMITED, &time)) &&
                ok(nc_def_dim(nc, "lev", 3, &lev)) && ok(nc_def_dim(nc, "lat", 4, &lat)) &&
                ok(nc_def_dim(nc, "lon", 5, &lon));
    // These arrays copy the dimension ids, so they must come after the nc_def_dim calls. time
    // stands first because the classic formats allow the unlimited dimension only as a variable's
    // first one.
    const int ta_dims[] = {time, lev, lat, lon}, ps_dims[] = {time, lat, lon},
              orog_dims[] = {lat, lon};
    good = good && ok(nc_def_var(nc, "time", NC_DOUBLE, 1, &time, &vt)) &&
           ok(nc_def_var(nc, "lev", NC_DOUBLE, 1, &lev, &vlev)) &&
           ok(nc_def_var(nc, "lat", NC_FLOAT, 1, &lat, &vlat)) &&
           ok(nc_def_var(nc, "lon", NC_FLOAT, 1, &lon, &vlon)) &&
           ok(nc_def_var(nc, "ta", NC_FLOAT, 4, ta_dims, &vta)) &&
           ok(nc_def_var(nc, "ps", packed ? NC_SHORT : NC_FLOAT, 3, ps_dims, &vps)) &&
           ok(nc_def_var(nc, "orog", NC_FLOAT, 2, orog_dims, &vorog));
    // va, vb and vp0 stay -1 without `hybrid`, so whatever uses them has to sit behind the same
    // test. p0 is a scalar: no dimensions and a null id list.
    if (hybrid)
        good = good && ok(nc_def_var(nc, "a", NC_DOUBLE, 1, &lev, &va)) &&
               ok(nc_def_var(nc, "b", NC_DOUBLE, 1, &lev, &vb)) &&
               ok(nc_def_var(nc, "p0", NC_DOUBLE, 0, nullptr, &vp0)) &&
               text(nc, vp0, "units", "Pa");
    // Attributes belong to the define phase, so they are set before nc_enddef. Here ps is labelled
    // hPa while p0 is labelled Pa, which gives a reader of the hybrid files two pressure units to
    // reconcile.
    good = good && text(nc, vt, "units", "hours since 2000-01-01 00:00:00") &&
           text(nc, vt, "calendar", "standard") && text(nc, vlat, "units", "degrees_north") &&
           text(nc, vlon, "units", "degrees_east") && text(nc, vlev, "positive", "down") &&
           text(nc, vlev, "standard_name",
                hybrid ? "atmosphere_hybrid_sigma_pressure_coordinate"
                       : "atmosphere_sigma_coordinate") &&
           text(nc, vlev, "formula_terms",
                hybrid ? "a: a b: b p0: p0 ps: ps" : "sigma: lev ps: ps ptop: ptop") &&
           text(nc, vta, "standard_name", "air_temperature") && text(nc, vta, "units", "K") &&
           text(nc, vps, "standard_name", "surface_air_pressure") &&
           text(nc, vps, "units", "hPa") && text(nc, vorog, "standard_name", "surface_altitude") &&
           text(nc, vorog, "units", "m");
    if (packed) {
        // A stored value n stands for n * 0.05 + 1000, so the valid range -30000 to 30000 covers
        // -500 to 2500 hPa. The fill value -32767 lies outside that range.
        const double scale = 0.05, offset = 1000.0, range[] = {-30000.0, 30000.0};
        const short fill = -32767;
        // _FillValue must have the variable's own type, here short. valid_range is handed over as
        // doubles and stored as shorts, so it is in packed units.
        good = good && ok(nc_put_att_double(nc, vps, "scale_factor", NC_DOUBLE, 1, &scale)) &&
               ok(nc_put_att_double(nc, vps, "add_offset", NC_DOUBLE, 1, &offset)) &&
               ok(nc_put_att_short(nc, vps, "_FillValue", NC_SHORT, 1, &fill)) &&
               ok(nc_put_att_double(nc, vps, "valid_range", NC_SHORT, 2, range));
    }
    // Data can be written to these formats only after define mode has ended.
    good = good && ok(nc_enddef(nc));
    // On each level a + b equals the sigma value (0.05 + 0.65 = 0.7), so both kinds of file
    // describe the same pressures where ps equals p0.
    const double times[] = {0.0, 6.0}, sigma[] = {0.3, 0.7, 0.995}, a[] = {0.1, 0.05, 0.0},
                 b[] = {0.2, 0.65, 0.995}, p0 = 100000.0;
    const float lats[] = {-60, -20, 20, 60}, lons[] = {0, 72, 144, 216, 288};
    std::vector<float> ta(2 * 3 * 20), ps(2 * 20), orog(20);
    // Runs from 220 to 289 K and starts again at index 70.
    for (std::size_t i = 0; i < ta.size(); ++i) ta[i] = 220.0f + static_cast<float>(i % 70);
    // The library converts float to short but does not apply scale_factor, so the packed case
    // supplies stored numbers: index 39 gives 390, which unpacks to 1019.5 hPa. Unpacked values
    // run from 990 to 1029.
    for (std::size_t i = 0; i < ps.size(); ++i)
        ps[i] = packed ? static_cast<float>(i) * 10.0f : 990.0f + static_cast<float>(i);
    for (std::size_t i = 0; i < orog.size(); ++i) orog[i] = 100.0f * static_cast<float>(i);
    // `start` is shared by variables of different rank, and each call reads as many entries as its
    // variable has dimensions. Variables on time need explicit counts because the unlimited
    // dimension has no records until they are written.
    const std::size_t start[] = {0, 0, 0, 0}, ta_count[] = {2, 3, 4, 5}, ps_count[] = {2, 4, 5},
                      two = 2;
    good = good && ok(nc_put_vara_double(nc, vt, start, &two, times)) &&
           ok(nc_put_var_double(nc, vlev, hybrid ? b : sigma)) &&
           ok(nc_put_var_float(nc, vlat, lats)) && ok(nc_put_var_float(nc, vlon, lons)) &&
           ok(nc_put_vara_float(nc, vta, start, ta_count, ta.data())) &&
           ok(nc_put_vara_float(nc, vps, start, ps_count, ps.data())) &&
           ok(nc_put_var_float(nc, vorog, orog.data()));
    if (hybrid)
        good = good && ok(nc_put_var_double(nc, va, a)) && ok(nc_put_var_double(nc, vb, b)) &&
               ok(nc_put_var_double(nc, vp0, &p0));
    // nc_close comes first in the expression so that the file is closed even when an earlier step
    // failed.
    return ok(nc_close(nc)) && good;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_netcdf_seeds DIRECTORY\n");
        return 2;
    }
    const std::string dir = argv[1];
    // The first failure stops the chain, and files written before it stay in the directory. Format
    // 0 selects the classic format.
    const bool written = write_model(dir + "/classic.nc", 0, false, false) &&
                         write_model(dir + "/offset64.nc", NC_64BIT_OFFSET, true, true) &&
                         write_model(dir + "/data64.nc", NC_64BIT_DATA, false, true) &&
                         write_model(dir + "/hybrid.nc", 0, true, false);
    return written ? 0 : 1;
}
