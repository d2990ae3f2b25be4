// The CF NetCDF files of nc2ds's tests, written with the netCDF C library:
// a small model's output (temperature on sigma or hybrid levels, surface
// pressure, orography) in the orders and units a model may use, what nc2ds
// should make of it, and running nc2ds and ds2nc in a test directory.
#pragma once

#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numeric>

#include "companion_fixtures.h"
#include "tools/companions.h"

namespace nc2ds_test {

using companions::Field;

// ---- CF files as the tests write them ----

struct Var {
    std::string name;
    std::vector<std::string> dims;
    std::vector<double> values;  // in the file's order; empty: not written
    nc_type type = NC_DOUBLE;
    std::map<std::string, std::string> text;             // NC_CHAR; "string:NAME" as one NC_STRING
    std::map<std::string, std::vector<double>> numbers;  // of the variable's type (scale_factor
                                                         // and add_offset: doubles)
};

// Held in memory so that a test can edit it before write_netcdf puts it on disk. Each dimension a
// variable names must be listed in dims, because write_netcdf looks its id up there; a variable
// without dimensions is a scalar and takes one value.
struct CfFile {
    std::string name;
    std::vector<std::pair<std::string, std::size_t>> dims;
    std::vector<Var> vars;

    // Gives a reference into vars, so an edit through it reaches the file written later. Adding or
    // erasing a variable can invalidate the reference: take it after such changes, as the refusal
    // cases that add a dimension do.
    Var& var(const std::string& n) {
        auto v = std::find_if(vars.begin(), vars.end(), [&](const Var& x) { return x.name == n; });
        EXPECT_NE(v, vars.end()) << n;
        return *v;
    }
    bool has(const std::string& n) const {
        return std::any_of(vars.begin(), vars.end(), [&](const Var& x) { return x.name == n; });
    }
};

// NetCDF-4 unless `format` says otherwise (0: NetCDF-3 classic).
inline void write_netcdf(const std::filesystem::path& path, const CfFile& f,
                         int format = NC_NETCDF4) {
    int nc = -1;
    // NC_CLOBBER replaces a file of the same name, which lets a test write changed contents over
    // its earlier file.
    ASSERT_EQ(nc_create(path.c_str(), NC_CLOBBER | format, &nc), NC_NOERR) << path;
    std::map<std::string, int> dim_ids;
    for (const auto& [name, length] : f.dims)
        ASSERT_EQ(nc_def_dim(nc, name.c_str(), length, &dim_ids[name]), NC_NOERR) << name;
    std::vector<int> ids;
    for (const Var& v : f.vars) {
        std::vector<int> dims;
        for (const std::string& d : v.dims) dims.push_back(dim_ids.at(d));
        int id = -1;
        ASSERT_EQ(
            nc_def_var(nc, v.name.c_str(), v.type, static_cast<int>(dims.size()), dims.data(), &id),
            NC_NOERR)
            << v.name;
        for (const auto& [att, text] : v.text) {
            const char* value = text.c_str();
            if (att.starts_with("string:"))
                ASSERT_EQ(nc_put_att_string(nc, id, att.c_str() + 7, 1, &value), NC_NOERR) << att;
            else
                ASSERT_EQ(nc_put_att_text(nc, id, att.c_str(), text.size(), text.data()), NC_NOERR);
        }
        for (const auto& [att, values] : v.numbers) {
            // Packing attributes have the type of the unpacked values, while _FillValue must have
            // the variable's own type or netCDF rejects it. For an NC_SHORT variable -32767.0 is
            // thus stored as a short and 0.5 as a double.
            const bool real = att == "scale_factor" || att == "add_offset";
            ASSERT_EQ(nc_put_att_double(nc, id, att.c_str(), real ? NC_DOUBLE : v.type,
                                        values.size(), values.data()),
                      NC_NOERR)
                << att;
        }
        ids.push_back(id);
    }
    ASSERT_EQ(nc_enddef(nc), NC_NOERR);
    for (std::size_t i = 0; i < f.vars.size(); ++i) {
        // A skipped variable keeps netCDF's default fill value at each point; the refusal case
        // with values never written relies on that.
        if (f.vars[i].values.empty()) continue;
        // The library reads as many doubles as the dimensions multiply to, with no length passed,
        // so values must hold at least that many. It converts them to the variable's type on the
        // way, which rounds them for NC_FLOAT.
        ASSERT_EQ(nc_put_var_double(nc, ids[i], f.vars[i].values.data()), NC_NOERR)
            << f.vars[i].name;
    }
    ASSERT_EQ(nc_close(nc), NC_NOERR);
}

// ---- a model's output in CF form ----

enum class Vertical { sigma, hybrid_a, hybrid_ap };

// Both sides of a comparison come from one Model: model_files writes its files, and the expected_
// functions work out the records nc2ds should make of them. For a hybrid coordinate a, b and sigma
// run in parallel, one entry per level in file order.
struct Model {
    std::vector<double> lat = {-60.0, -20.0, 20.0, 60.0};  // file order
    std::vector<double> lon = {0.0, 72.0, 144.0, 216.0, 288.0};
    std::vector<double> times = {0.0, 6.0};
    std::string time_units = "hours since 2000-01-01 00:00:00";
    Vertical vertical = Vertical::sigma;
    std::vector<double> a, b;                             // a, or ap, and b (hybrid)
    std::vector<double> sigma = {0.2, 0.5, 0.85, 0.995};  // the coordinate values, file order
    bool with_p0 = true;
    double p0 = 100000.0;
    std::string ap_units = "Pa";
    std::vector<std::string> ta_dims = {"time", "lev", "lat", "lon"};
    std::vector<std::string> ps_dims = {"time", "lat", "lon"};
    std::vector<std::string> orog_dims = {"lat", "lon"};
    nc_type type = NC_DOUBLE;
    std::string ps_units = "Pa";
    // Goes with ps_units and must change with it: 100 for hPa, 1000 for kPa.
    double ps_divisor = 1.0;  // Pa per unit of the file's ps
    bool geopotential = false;
    bool split = false;  // ta, ps and the orography in three files
};

// The values of the model at its physical coordinates, whatever the order
// in which a file holds them.
inline double ta_at(std::size_t t, double lev, double lat, double lon) {
    // Each coordinate has its own coefficient, so reading an axis in the wrong direction gives
    // other values. At t = 1, lev 0.5, lat 20, lon 72: 200 + 10 + 25 + 5 + 0.72 = 240.72.
    return 200.0 + 10.0 * static_cast<double>(t) + 50.0 * lev + 0.25 * lat + 0.01 * lon;
}
inline double ps_at(std::size_t t, double lat, double lon) {
    return 98000.0 + 100.0 * static_cast<double>(t) + 10.0 * lat + lon;
}
inline double height_at(double lat, double lon) { return 20.0 * (lat + 90.0) + lon; }

// What a double becomes after a trip through the file. An NC_FLOAT variable gives back the nearest
// float, so an expectation compared bit for bit needs the same rounding.
inline double stored(const Model& m, double v) {
    return m.type == NC_FLOAT ? static_cast<double>(static_cast<float>(v)) : v;
}

// Values of a variable over `dims`, in the file's order.
inline std::vector<double> fill(
    const Model& m, const std::vector<std::string>& dims,
    const std::function<double(std::map<std::string, std::size_t>&)>& at) {
    std::map<std::string, std::size_t> length = {{"time", m.times.size()},
                                                 {"lev", m.sigma.size()},
                                                 {"lat", m.lat.size()},
                                                 {"lon", m.lon.size()}};
    std::size_t total = 1;
    for (const auto& d : dims) total *= length[d];
    std::vector<double> values(total);
    for (std::size_t flat = 0; flat < total; ++flat) {
        std::map<std::string, std::size_t> index;
        std::size_t rest = flat;
        // Splits the flat position into one index per dimension, last dimension first because it
        // varies fastest. Over (time 2, lev 4, lat 4, lon 5), 99 gives lon 4, rest 19; lat 3, rest
        // 4; lev 0, rest 1; time 1. The test comes before the decrement since d is unsigned.
        for (std::size_t d = dims.size(); d-- > 0;) {
            index[dims[d]] = rest % length[dims[d]];
            rest /= length[dims[d]];
        }
        values[flat] = at(index);
    }
    return values;
}

inline void add_coordinates(const Model& m, CfFile& f, bool time, bool levels) {
    f.dims.push_back({"lat", m.lat.size()});
    f.dims.push_back({"lon", m.lon.size()});
    f.vars.push_back({"lat", {"lat"}, m.lat, NC_DOUBLE, {{"units", "degrees_north"}}, {}});
    f.vars.push_back({"lon", {"lon"}, m.lon, NC_DOUBLE, {{"units", "degrees_east"}}, {}});
    if (time) {
        f.dims.push_back({"time", m.times.size()});
        f.vars.push_back({"time",
                          {"time"},
                          m.times,
                          NC_DOUBLE,
                          {{"units", m.time_units}, {"standard_name", "time"}},
                          {}});
    }
    if (!levels) return;
    f.dims.push_back({"lev", m.sigma.size()});
    Var lev{"lev", {"lev"}, m.sigma, NC_DOUBLE, {{"positive", "down"}}, {}};
    if (m.vertical == Vertical::sigma) {
        lev.text["standard_name"] = "atmosphere_sigma_coordinate";
        lev.text["formula_terms"] = "sigma: lev ps: ps ptop: ptop";
    } else {
        lev.text["standard_name"] = "atmosphere_hybrid_sigma_pressure_coordinate";
        const bool ap = m.vertical == Vertical::hybrid_ap;
        // With ap the term is a pressure and hyam carries units; with a it is a fraction of p0 and
        // has none. A hybrid_a model with p0 gives "a: hyam b: hybm p0: P0 ps: ps".
        lev.text["formula_terms"] = std::string(ap ? "ap: hyam" : "a: hyam") + " b: hybm" +
                                    (m.with_p0 ? " p0: P0" : "") + " ps: ps";
        f.vars.push_back({"hyam", {"lev"}, m.a, NC_DOUBLE, {}, {}});
        if (ap) f.vars.back().text["units"] = m.ap_units;
        f.vars.push_back({"hybm", {"lev"}, m.b, NC_DOUBLE, {}, {}});
        if (m.with_p0) f.vars.push_back({"P0", {}, {m.p0}, NC_DOUBLE, {{"units", "Pa"}}, {}});
    }
    f.vars.push_back(lev);
}

inline Var ta_var(const Model& m) {
    return {"ta",
            m.ta_dims,
            fill(m, m.ta_dims,
                 [&](auto& i) {
                     // The lev coordinate's own value, not the sigma worked out from a and b.
                     // expected_temp uses the same one, so the temperatures agree even where the
                     // two differ.
                     return ta_at(i["time"], m.sigma[i["lev"]], m.lat[i["lat"]], m.lon[i["lon"]]);
                 }),
            m.type,
            {{"standard_name", "air_temperature"}, {"units", "K"}},
            {}};
}
inline Var ps_var(const Model& m) {
    return {"ps",
            m.ps_dims,
            fill(m, m.ps_dims,
                 [&](auto& i) {
                     return ps_at(i["time"], m.lat[i["lat"]], m.lon[i["lon"]]) / m.ps_divisor;
                 }),
            m.type,
            {{"standard_name", "surface_air_pressure"}, {"units", m.ps_units}},
            {}};
}
inline Var orog_var(const Model& m) {
    // The factor, the variable's name, its standard_name and its units switch together; a height
    // of 600 m becomes 5883.696 m2 s-2.
    const double g = m.geopotential ? 9.80616 : 1.0;
    Var v{m.geopotential ? "phis" : "orog",
          m.orog_dims,
          fill(m, m.orog_dims,
               [&](auto& i) { return height_at(m.lat[i["lat"]], m.lon[i["lon"]]) * g; }),
          m.type,
          {},
          {}};
    v.text["standard_name"] = m.geopotential ? "surface_geopotential" : "surface_altitude";
    v.text["units"] = m.geopotential ? "m2 s-2" : "m";
    return v;
}

// One file, or three (ta, ps, orography) each with its own coordinates.
inline std::vector<CfFile> model_files(const Model& m) {
    if (!m.split) {
        CfFile f{"model.nc", {}, {}};
        add_coordinates(m, f, true, true);
        f.vars.push_back(ta_var(m));
        f.vars.push_back(ps_var(m));
        f.vars.push_back(orog_var(m));
        return {f};
    }
    // The order ta, ps, orography is relied on: tests reach the surface pressure's file as
    // files[1]. Only ta.nc gets levels and the hybrid terms, and the orography's file has no time.
    CfFile ta{"ta.nc", {}, {}}, ps{"ps.nc", {}, {}}, orog{"orog.nc", {}, {}};
    add_coordinates(m, ta, true, true);
    ta.vars.push_back(ta_var(m));
    add_coordinates(m, ps, true, false);
    ps.vars.push_back(ps_var(m));
    add_coordinates(m, orog, false, false);
    orog.vars.push_back(orog_var(m));
    return {ta, ps, orog};
}

inline std::vector<std::string> write_files(const support::TempDir& dir,
                                            const std::vector<CfFile>& files,
                                            int format = NC_NETCDF4) {
    std::vector<std::string> names;
    for (const CfFile& f : files) {
        write_netcdf(dir / f.name, f, format);
        names.push_back(f.name);
    }
    return names;
}

// ---- what nc2ds should write for a model ----

inline std::vector<double> sorted(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// The sigma of each file level as nc2ds works it out.
inline std::vector<double> level_sigma(const Model& m) {
    std::vector<double> s(m.sigma.size());
    for (std::size_t k = 0; k < s.size(); ++k) {
        // For hybrid_a, 0.08 + 0.02 = 0.1. For hybrid_ap, 20 hPa is 2000 Pa, which over a p0 of
        // 101325 and with b = 0 gives 0.0197; 2000 Pa without p0 gives 0.02.
        if (m.vertical == Vertical::sigma)
            s[k] = m.sigma[k];
        else if (m.vertical == Vertical::hybrid_a)
            s[k] = m.a[k] + m.b[k];
        else
            s[k] = (m.a[k] * (m.ap_units == "hPa" ? 100.0 : 1.0)) / (m.with_p0 ? m.p0 : 100000.0) +
                   m.b[k];
    }
    return s;
}

// South-first rows of west-to-east values of a function of (lat, lon).
inline std::vector<double> field_of(const Model& m,
                                    const std::function<double(double, double)>& at) {
    std::vector<double> v;
    // Sorts copies of the coordinates and asks for values by coordinate, not by file index, so the
    // expectation does not depend on the order or the dimension layout of the file.
    for (double lat : sorted(m.lat))
        for (double lon : sorted(m.lon)) v.push_back(at(lat, lon));
    return v;
}

inline std::vector<Field> expected_temp(const Model& m) {
    const std::vector<double> s = level_sigma(m);
    // Level numbers are sorted rather than the sigmas, since k is still needed for m.sigma[k]. The
    // sigmas 0.995, 0.85, 0.5, 0.1 of hybrid_a_model give 3, 2, 1, 0 and the level codes 100, 500,
    // 850, 995.
    std::vector<std::size_t> top_first(s.size());
    std::iota(top_first.begin(), top_first.end(), std::size_t{0});
    std::sort(top_first.begin(), top_first.end(), [&](auto x, auto y) { return s[x] < s[y]; });
    std::vector<Field> out;
    for (std::size_t t = 0; t < m.times.size(); ++t)
        for (std::size_t k : top_first)
            out.push_back({"GRID", "TEMP", static_cast<std::int64_t>(t + 1),
                           std::llround(1000.0 * s[k]), static_cast<std::int64_t>(m.lon.size()),
                           static_cast<std::int64_t>(m.lat.size()), 0, 1,
                           field_of(m, [&](double lat, double lon) {
                               return stored(m, ta_at(t, m.sigma[k], lat, lon));
                           })});
    return out;
}

inline std::vector<Field> expected_lnsp(const Model& m) {
    std::vector<Field> out;
    for (std::size_t t = 0; t < m.times.size(); ++t)
        out.push_back(
            {"GRID", "LNSP", static_cast<std::int64_t>(t + 1), 1,
             static_cast<std::int64_t>(m.lon.size()), static_cast<std::int64_t>(m.lat.size()), 0, 1,
             field_of(m, [&](double lat, double lon) {
                 // Follows the value's path step by step, since the results are compared bit for
                 // bit: divided into the file's unit, rounded to the file's type, multiplied back
                 // to Pa, and then the logarithm.
                 return std::log(stored(m, ps_at(t, lat, lon) / m.ps_divisor) * m.ps_divisor);
             })});
    return out;
}

inline std::vector<Field> expected_phis(const Model& m) {
    return {{"GRID", "PHIS", 0, 1, static_cast<std::int64_t>(m.lon.size()),
             static_cast<std::int64_t>(m.lat.size()), 0, 1,
             field_of(m, [&](double lat, double lon) {
                 const double h = height_at(lat, lon);
                 // The rounding falls at a different point in the two forms. A geopotential is
                 // multiplied by g before it is stored, an altitude is stored in metres and
                 // multiplied afterwards; with floats the last bits differ.
                 return m.geopotential ? stored(m, h * 9.80616) : stored(m, h) * 9.80616;
             })}};
}

inline void expect_fields(const std::filesystem::path& file, const std::vector<Field>& want,
                          const std::string& what) {
    const std::vector<Field> got = companions::read_fields(file);
    // Stops here on a wrong count, because the loop indexes want by got's size.
    ASSERT_EQ(got.size(), want.size()) << what << ": " << file;
    for (std::size_t r = 0; r < got.size(); ++r) {
        const Field &g = got[r], &w = want[r];
        SCOPED_TRACE(what + ": " + file.filename().string() + " record " + std::to_string(r));
        EXPECT_EQ(g.kind, w.kind);
        EXPECT_EQ(g.name, w.name);
        EXPECT_EQ(g.nstep, w.nstep);
        EXPECT_EQ(g.level, w.level);
        EXPECT_EQ(g.dim1, w.dim1);
        EXPECT_EQ(g.dim2, w.dim2);
        EXPECT_EQ(g.aux, w.aux);
        EXPECT_EQ(g.npack, w.npack);
        ASSERT_EQ(g.values.size(), w.values.size());
        // Compares the 8 bytes of each double, so a difference in the last bit fails, as does 0.0
        // against -0.0, which == would let pass.
        for (std::size_t i = 0; i < g.values.size(); ++i)
            EXPECT_TRUE(std::memcmp(&g.values[i], &w.values[i], 8) == 0)
                << "value " << i << ": " << g.values[i] << " against " << w.values[i];
    }
}

inline support::RunResult nc2ds(const support::TempDir& dir, const std::vector<std::string>& args) {
    return support::run_program(NC2DS_BINARY, args, dir.path(), "", 60, "nc2ds");
}

inline support::RunResult ds2nc(const support::TempDir& dir, const std::vector<std::string>& args) {
    return support::run_program(DS2NC_BINARY, args, dir.path(), "", 60, "ds2nc");
}

inline std::vector<std::string> kelmar_args(std::vector<std::string> files,
                                            const std::string& dir) {
    files.insert(files.begin(), "--kelmar");
    files.push_back(dir);
    return files;
}

// A conversion that nc2ds must refuse: the model and its files as the case
// changes them, the command line (empty: --kelmar over every file into out)
// and the parts of the message it must give.
struct Refusal {
    const char* what;
    std::function<void(Model&)> model;
    // Called after model_files and before anything is written, so it can break what a Model cannot
    // express, such as a missing attribute. The model hook runs earlier, and its changes reach all
    // the files.
    std::function<void(std::vector<CfFile>&)> files;
    std::vector<std::string> args;
    std::vector<std::string> message;
};

struct RefusedRun {
    support::RunResult run;
    std::vector<std::string> inputs;  // the names of the files written
};

// Writes the case's files in dir and runs nc2ds on them, expecting exit
// status 1 and every part of the case's message on stderr.
inline RefusedRun run_refused(const support::TempDir& dir, const Refusal& c) {
    Model m;
    c.model(m);
    std::vector<CfFile> files = model_files(m);
    c.files(files);
    // The files are written while this is initialised; run stays empty until the next statement,
    // which needs the names just stored in inputs.
    RefusedRun refused{{}, write_files(dir, files)};
    refused.run = nc2ds(dir, c.args.empty() ? kelmar_args(refused.inputs, "out") : c.args);
    const std::string& err = refused.run.err;
    EXPECT_EQ(refused.run.exit_status, 1) << err;
    for (const std::string& part : c.message) EXPECT_NE(err.find(part), std::string::npos) << err;
    return refused;
}

inline Model sigma_model() { return Model{}; }

// Levels bottom first on a/b/p0, latitudes north-first, ps in hPa, the
// surface geopotential.
inline Model hybrid_a_model() {
    Model m;
    m.vertical = Vertical::hybrid_a;
    m.a = {0.0, 0.05, 0.15, 0.08};
    m.b = {0.995, 0.8, 0.35, 0.02};
    // Has to equal a + b level by level for lev to agree with its terms: 0.05 + 0.8 = 0.85, 0.15 +
    // 0.35 = 0.5, 0.08 + 0.02 = 0.1.
    m.sigma = {0.995, 0.85, 0.5, 0.1};
    m.lat = {60.0, 20.0, -20.0, -60.0};
    m.ps_units = "hPa";
    m.ps_divisor = 100.0;
    m.geopotential = true;
    return m;
}

// ap/b without p0 (so 1000 hPa), ta, ps and orography in three files, the
// dimensions in other orders, longitudes decreasing, float values.
inline Model hybrid_ap_model() {
    Model m;
    m.vertical = Vertical::hybrid_ap;
    m.a = {2000.0, 7000.0, 9000.0, 0.0};
    m.b = {0.0, 0.2, 0.6, 0.99};
    m.sigma = {0.02, 0.27, 0.69, 0.99};
    m.with_p0 = false;
    m.split = true;
    m.ta_dims = {"lev", "time", "lon", "lat"};
    m.ps_dims = {"lon", "lat", "time"};
    m.orog_dims = {"lon", "lat"};
    m.lon = {288.0, 216.0, 144.0, 72.0, 0.0};
    m.type = NC_FLOAT;
    return m;
}

// ap in hPa with p0 given, surface pressure in kPa.
inline Model hybrid_ap_p0_model() {
    Model m = hybrid_ap_model();
    m.split = false;
    m.with_p0 = true;
    // Differs from 100000 so that ignoring P0 shows in the level codes: 7000 / 101325 + 0.2 gives
    // 269 where 100000 would give 270, and the third level gives 689 instead of 690.
    m.p0 = 101325.0;
    m.ap_units = "hPa";
    m.a = {20.0, 70.0, 90.0, 0.0};
    m.type = NC_DOUBLE;
    m.ps_units = "kPa";
    m.ps_divisor = 1000.0;
    return m;
}

}  // namespace nc2ds_test
