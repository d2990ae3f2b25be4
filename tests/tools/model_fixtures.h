// Fixtures of kelmar-model's tests: NetCDF files written with the netCDF C
// library, GRIB files made from ecCodes' sample messages, the reduction as
// kelmar computes it, and the run of the built kelmar-model.
#pragma once

#include <eccodes.h>
#include <gtest/gtest.h>
#include <netcdf.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "driver/exponential.h"
#include "support/test_support.h"

namespace model_test {

// ---- the reduction, grouped as kelmar groups it, with its exponential ----

inline double reduced(double t, double lnsp, double phis, double sigma, double gam = 0.0065) {
    // The grouping of the terms matters: floating-point results depend on it, and the NetCDF test
    // compares for equality after rounding to float. The first term vanishes at sigma 1. At sigma
    // 0.902 and the default gam it adds 52 * 0.098 = 5.096 to t.
    const double ts = (gam * 8000.0) * (1.0 - sigma) + t;
    const double tbar = ts + ((gam * 0.5) * phis) / 9.80616;
    // Where phis is 0 the quotient is 0 and the result is the exponential of lnsp, the surface
    // pressure itself.
    return exponential(phis / (tbar * 287.04) + lnsp);
}

inline support::RunResult kelmar_model(const support::TempDir& dir,
                                       const std::vector<std::string>& args) {
    // The program runs in the test's temporary directory, so args name files relative to it.
    return support::run_program(MODEL_BINARY, args, dir.path(), "", 60, "kelmar-model");
}

// ---- NetCDF ----

struct Var {
    // The constructor lets a test leave off the trailing arguments: a name, dimensions and values
    // make a double variable without attributes.
    Var(std::string n, std::vector<std::string> d, std::vector<double> v = {},
        nc_type t = NC_DOUBLE, std::map<std::string, std::string> texts = {},
        std::map<std::string, double> values_of_type = {})
        : name(std::move(n)),
          dims(std::move(d)),
          values(std::move(v)),
          type(t),
          text(std::move(texts)),
          numbers(std::move(values_of_type)) {}
    std::string name;
    std::vector<std::string> dims;
    std::vector<double> values;  // file order; empty: none written
    nc_type type = NC_DOUBLE;
    std::map<std::string, std::string> text;
    std::map<std::string, double> numbers;  // attributes of the variable's type
};

struct NcFile {
    std::vector<std::pair<std::string, std::size_t>> dims;
    std::vector<Var> vars;
    // The reference lets a test change a variable before the file is written. It is valid only
    // until vars grows or is reassigned.
    Var& var(const std::string& n) {
        for (Var& v : vars)
            if (v.name == n) return v;
        // ADD_FAILURE does not leave the function, so some variable must still be returned; vars
        // must hold at least one.
        ADD_FAILURE() << "no variable " << n;
        return vars.front();
    }
};

inline void write_netcdf(const std::filesystem::path& path, const NcFile& f,
                         int mode = NC_NETCDF4) {
    // An ASSERT that fails returns from this function only. The calling test goes on unless it
    // checks for the failure itself.
    int nc = -1;
    ASSERT_EQ(nc_create(path.c_str(), NC_CLOBBER | mode, &nc), NC_NOERR) << path;
    // Dimensions are defined first because a variable is defined by their ids. A variable naming a
    // dimension that is not in f.dims makes ids.at throw.
    std::map<std::string, int> ids;
    for (const auto& [name, length] : f.dims)
        ASSERT_EQ(nc_def_dim(nc, name.c_str(), length, &ids[name]), NC_NOERR);
    std::vector<int> vars;
    for (const Var& v : f.vars) {
        std::vector<int> dims;
        for (const std::string& d : v.dims) dims.push_back(ids.at(d));
        int id = -1;
        ASSERT_EQ(
            nc_def_var(nc, v.name.c_str(), v.type, static_cast<int>(dims.size()), dims.data(), &id),
            NC_NOERR);
        for (const auto& [att, text] : v.text)
            ASSERT_EQ(nc_put_att_text(nc, id, att.c_str(), text.size(), text.data()), NC_NOERR);
        // The value is passed as a double and stored as the variable's own type. netCDF demands
        // this of _FillValue, which it refuses in another type.
        for (const auto& [att, value] : v.numbers)
            ASSERT_EQ(nc_put_att_double(nc, id, att.c_str(), v.type, 1, &value), NC_NOERR);
        // The ids are kept in the order of f.vars, so that vars[i] belongs to f.vars[i] when the
        // data are written below.
        vars.push_back(id);
    }
    // Text attributes carry an explicit length and no terminating null: "the model" is 9
    // characters.
    ASSERT_EQ(nc_put_att_text(nc, NC_GLOBAL, "history", 9, "the model"), NC_NOERR);
    // The classic formats, which mode can select, accept data only after define mode has ended.
    ASSERT_EQ(nc_enddef(nc), NC_NOERR);
    // A variable without values is defined but not written, so a reader finds the library's fill
    // values in it.
    for (std::size_t i = 0; i < f.vars.size(); ++i)
        if (!f.vars[i].values.empty()) {
            // The library takes as many doubles as the product of the variable's dimension
            // lengths, so values must hold that many. It converts them to the variable's type.
            ASSERT_EQ(nc_put_var_double(nc, vars[i], f.vars[i].values.data()), NC_NOERR);
        }
    ASSERT_EQ(nc_close(nc), NC_NOERR);
}

// A regular latitude-longitude grid of nlon x nlat points from the north
// pole, two sigma levels (0.5 and 0.99) and `times` daily steps: ta, ps and
// phis of values that vary from point to point, ta and ps of `type`.
struct GridModel {
    // nlat must be at least 2, as grid_file divides by nlat - 1 to reach both poles.
    std::size_t nlon, nlat, times;
    nc_type type;
    std::size_t points() const { return nlon * nlat; }
};

inline NcFile grid_file(const GridModel& m) {
    const std::size_t n = m.points();
    NcFile f;
    f.dims = {{"time", m.times}, {"lev", 2}, {"lat", m.nlat}, {"lon", m.nlon}};
    std::vector<double> time(m.times), lat(m.nlat), lon(m.nlon), ta(m.times * 2 * n),
        ps(m.times * n), phis(n);
    for (std::size_t t = 0; t < m.times; ++t) time[t] = static_cast<double>(t);
    for (std::size_t j = 0; j < m.nlat; ++j)
        lat[j] = 90.0 - 180.0 * static_cast<double>(j) / static_cast<double>(m.nlat - 1);
    // The divisor is nlon, not nlon - 1, so the meridian at 0 is not repeated at 360: four columns
    // lie at 0, 90, 180 and 270.
    for (std::size_t i = 0; i < m.nlon; ++i)
        lon[i] = 360.0 * static_cast<double>(i) / static_cast<double>(m.nlon);
    // p runs on through levels and times, so the pattern continues across them instead of starting
    // afresh. The remainders keep ta within 250 to 290, ps within 90000 to 97918 and phis within 0
    // to 30000.
    for (std::size_t p = 0; p < ta.size(); ++p)
        ta[p] = 250.0 + static_cast<double>(p % 4001) * 0.01;
    for (std::size_t p = 0; p < ps.size(); ++p) ps[p] = 90000.0 + static_cast<double>(p % 7919);
    for (std::size_t p = 0; p < n; ++p) phis[p] = static_cast<double>(p % 3001) * 10.0;
    f.vars = {{"time", {"time"}, time, NC_DOUBLE, {{"units", "days since 2000-01-01"}}},
              {"lev",
               {"lev"},
               {0.5, 0.99},
               NC_DOUBLE,
               {{"standard_name", "atmosphere_sigma_coordinate"}}},
              {"lat", {"lat"}, lat, NC_DOUBLE, {{"units", "degrees_north"}}},
              {"lon", {"lon"}, lon, NC_DOUBLE, {{"units", "degrees_east"}}},
              {"ta",
               {"time", "lev", "lat", "lon"},
               ta,
               m.type,
               {{"standard_name", "air_temperature"}, {"units", "K"}}},
              {"ps",
               {"time", "lat", "lon"},
               ps,
               m.type,
               {{"standard_name", "surface_air_pressure"}, {"units", "Pa"}}},
              {"phis",
               {"lat", "lon"},
               phis,
               NC_DOUBLE,
               {{"standard_name", "surface_geopotential"}, {"units", "m2 s-2"}}}};
    return f;
}

// An empty vector stands for a file that does not open or a variable that is not there, so a test
// must check the size before it indexes.
inline std::vector<double> nc_values(const std::filesystem::path& path, const char* var) {
    int nc = -1, id = -1, ndims = 0, dims[NC_MAX_VAR_DIMS];
    std::vector<double> v;
    if (nc_open(path.c_str(), NC_NOWRITE, &nc) != NC_NOERR) return v;
    if (nc_inq_varid(nc, var, &id) == NC_NOERR &&
        nc_inq_var(nc, id, nullptr, nullptr, &ndims, dims, nullptr) == NC_NOERR) {
        // Starting at 1 gives a scalar variable, which has no dimensions, its one value.
        std::size_t n = 1;
        for (int d = 0; d < ndims; ++d) {
            std::size_t len = 0;
            nc_inq_dimlen(nc, dims[d], &len);
            n *= len;
        }
        v.resize(n);
        nc_get_var_double(nc, id, v.data());
    }
    nc_close(nc);
    return v;
}

inline std::string nc_text(const std::filesystem::path& path, const char* var, const char* att) {
    // With a null var the id stays NC_GLOBAL and the attribute is looked up among the file's own.
    int nc = -1, id = NC_GLOBAL;
    std::size_t length = 0;
    std::string text;
    if (nc_open(path.c_str(), NC_NOWRITE, &nc) != NC_NOERR) return "(no file)";
    if ((var == nullptr || nc_inq_varid(nc, var, &id) == NC_NOERR) &&
        nc_inq_attlen(nc, id, att, &length) == NC_NOERR) {
        text.resize(length);
        nc_get_att_text(nc, id, att, text.data());
    } else {
        // The two texts in parentheses tell a missing file from a missing variable or attribute,
        // and both from an attribute that is empty.
        text = "(none)";
    }
    nc_close(nc);
    return text;
}

// ---- GRIB ----

struct Message {
    // Tests fill these members by position, so their order is part of the interface.
    long param = 130;
    std::string level_type = "hybrid";
    long level = 1;
    long step = 0;
    std::vector<double> values;
    bool pv = true;              // the hybrid coefficients below
    bool first_missing = false;  // a bitmap, the first point missing
};

// Half-level a (Pa) and b of four levels: full-level sigma a/p0 + b is
// 0.110, 0.366, 0.658 and 0.902, level codes 110, 366, 658, 902.
inline const std::vector<double> half_levels = {0, 2000, 1200, 400, 0, 0, 0.2, 0.5, 0.8, 1.0};
// Each is the mean of the two half-levels around the level, with p0 100000. Level 3 has a = (1200
// + 400) / 2 = 800 and b = (0.5 + 0.8) / 2 = 0.65, so 0.008 + 0.65 = 0.658. Level n is at index n
// - 1.
inline const std::vector<double> level_sigma = {0.110, 0.366, 0.658, 0.902};

inline void set(codes_handle* h, const char* key, long v) {
    ASSERT_EQ(codes_set_long(h, key, v), 0) << key;
}

inline void write_grib(const std::filesystem::path& path, const std::string& sample,
                       const std::vector<Message>& messages) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    for (const Message& m : messages) {
        // Each message starts from a fresh copy of the sample, so no key set for one carries over
        // to the next.
        codes_handle* h = codes_grib_handle_new_from_samples(nullptr, sample.c_str());
        ASSERT_NE(h, nullptr) << sample;
        std::size_t n = m.level_type.size();
        ASSERT_EQ(codes_set_string(h, "typeOfLevel", m.level_type.c_str(), &n), 0);
        set(h, "paramId", m.param);
        set(h, "level", m.level);
        set(h, "step", m.step);
        if (m.pv && m.level_type == "hybrid") {
            set(h, "PVPresent", 1);
            // Four levels have five half-levels, hence ten numbers: the five a first, then the
            // five b.
            ASSERT_EQ(codes_set_double_array(h, "pv", half_levels.data(), half_levels.size()), 0);
        }
        set(h, "bitsPerValue", 24);
        std::vector<double> values = m.values;
        if (m.first_missing) {
            double missing = 0.0;
            set(h, "bitmapPresent", 1);
            // A point is encoded as missing when it equals the handle's missingValue and the
            // bitmap is present, so both are needed. The marker goes into a copy, and values must
            // not be empty.
            ASSERT_EQ(codes_get_double(h, "missingValue", &missing), 0);
            values.front() = missing;
        }
        // Without values the message keeps those of the sample, which is how the spectral refusal
        // gets its fields.
        if (!values.empty()) {
            ASSERT_EQ(codes_set_double_array(h, "values", values.data(), values.size()), 0);
        }
        // The bytes belong to the handle and must be written before it is deleted.
        const void* bytes = nullptr;
        std::size_t size = 0;
        ASSERT_EQ(codes_get_message(h, &bytes, &size), 0);
        ASSERT_EQ(std::fwrite(bytes, 1, size, f), size);
        codes_handle_delete(h);
    }
    std::fclose(f);
}

inline std::size_t sample_points(const std::string& sample) {
    codes_handle* h = codes_grib_handle_new_from_samples(nullptr, sample.c_str());
    long n = 0;
    codes_get_long(h, "numberOfPoints", &n);
    codes_handle_delete(h);
    return static_cast<std::size_t>(n);
}

// Every message of a file with the keys asked for, and its values.
struct Read {
    std::map<std::string, std::string> keys;
    std::vector<double> values;
    std::vector<long> pl;  // the points of each row of a reduced grid
};

inline std::vector<Read> read_grib(const std::filesystem::path& path,
                                   const std::vector<std::string>& keys) {
    std::vector<Read> all;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return all;
    int error = 0;
    while (codes_handle* h = codes_handle_new_from_file(nullptr, f, PRODUCT_GRIB, &error)) {
        Read r;
        for (const std::string& k : keys) {
            char text[1024] = "";
            std::size_t len = sizeof text;
            // A key that cannot be read is left out of the map, so looking it up with at() throws.
            if (codes_get_string(h, k.c_str(), text, &len) == 0) r.keys[k] = text;
        }
        std::size_t n = 0;
        if (codes_get_size(h, "pl", &n) == 0 && n > 0) {
            r.pl.resize(n);
            codes_get_long_array(h, "pl", r.pl.data(), &n);
        }
        // n held the length of pl until here and must be set anew for the values.
        codes_get_size(h, "values", &n);
        r.values.resize(n);
        codes_get_double_array(h, "values", r.values.data(), &n);
        all.push_back(r);
        codes_handle_delete(h);
    }
    std::fclose(f);
    return all;
}

}  // namespace model_test
