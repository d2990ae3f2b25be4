// kelmar-model on GRIB written from ecCodes' samples: every grid kind in
// editions 1 and 2, in one file or three, checked value by value against
// the reduction; the result's geometry, dates and steps; the levels
// converted; the refusals.
#include <algorithm>

#include "model_fixtures.h"
#include "tiny_file_system.h"
#include "tools/companions.h"

namespace {

using model_test::Message;
using model_test::Read;

// The tests expect one result message per step, in this order, and pair message s with steps[s].
constexpr long steps[] = {0, 6, 12};

// A value identifies its level and step. Levels are 10 apart, steps 3 apart and points differ by
// less than 2, so a field taken from the wrong level or step misses the expected result. Level 4
// at step 12 starts at 240 + 40 + 6 = 286.
double temperature(std::size_t p, long level, long step) {
    return 240.0 + 10.0 * static_cast<double>(level) + 0.002 * static_cast<double>(p % 1000) +
           0.5 * static_cast<double>(step);
}
// The natural logarithm of a surface pressure between 95000 and 98588, which the reduction turns
// back with its exponential.
double log_pressure(std::size_t p, long step) {
    return std::log(95000.0 + 3.0 * static_cast<double>(p % 997) +
                    50.0 * static_cast<double>(step));
}
// Divided by 9.80616, as in the reduction, this gives 0 to 1996 in steps of 4.
double geopotential(std::size_t p) { return 9.80616 * 4.0 * static_cast<double>(p % 500); }

std::vector<double> values_of(std::size_t n, const std::function<double(std::size_t)>& at) {
    std::vector<double> v(n);
    for (std::size_t p = 0; p < n; ++p) v[p] = at(p);
    return v;
}

struct Model {
    // t holds twelve messages, four levels within each of three steps; lnsp holds one for each
    // step and z a single one.
    std::vector<Message> t, lnsp, z;
};

Model model(const std::string& sample) {
    const std::size_t n = model_test::sample_points(sample);
    Model m;
    for (long step : steps) {
        // Four levels, because half_levels describes four and level_sigma has an entry for each.
        for (long level = 1; level <= 4; ++level)
            m.t.push_back({130, "hybrid", level, step, values_of(n, [&](std::size_t p) {
                               return temperature(p, level, step);
                           })});
        // The surface field sits on hybrid level 1 and, like t, carries the pv array.
        m.lnsp.push_back({152, "hybrid", 1, step,
                          values_of(n, [&](std::size_t p) { return log_pressure(p, step); })});
    }
    // The geopotential does not change with time, so it is given once, at step 0. The last value
    // turns pv off.
    m.z.push_back({129, "surface", 0, 0, values_of(n, geopotential), false});
    return m;
}

// The input files: one holding every message, or one per field.
std::vector<std::string> write_model(const support::TempDir& dir, const std::string& sample,
                                     const Model& m, bool one_file) {
    // The names returned are relative to dir and serve as the first arguments of the run.
    if (one_file) {
        std::vector<Message> all = m.t;
        all.insert(all.end(), m.lnsp.begin(), m.lnsp.end());
        all.insert(all.end(), m.z.begin(), m.z.end());
        model_test::write_grib(dir / "model.grib", sample, all);
        return {"model.grib"};
    }
    model_test::write_grib(dir / "t.grib", sample, m.t);
    model_test::write_grib(dir / "lnsp.grib", sample, m.lnsp);
    model_test::write_grib(dir / "z.grib", sample, m.z);
    return {"t.grib", "lnsp.grib", "z.grib"};
}

// The decoded inputs, as kelmar-model takes them: t by step and level,
// lnsp by step, z.
struct Decoded {
    std::map<std::pair<long, long>, std::vector<double>> t;
    std::map<long, std::vector<double>> lnsp;
    std::vector<double> z;
    // In file order, which is the order of the steps: message s is the model for the geometry and
    // date of result s.
    std::vector<Read> lnsp_messages;
};

const std::vector<std::string> geometry_keys = {"edition",
                                                "gridType",
                                                "Ni",
                                                "Nj",
                                                "N",
                                                "numberOfPoints",
                                                "iScansNegatively",
                                                "jScansPositively",
                                                "latitudeOfFirstGridPointInDegrees",
                                                "longitudeOfFirstGridPointInDegrees",
                                                "latitudeOfLastGridPointInDegrees",
                                                "dataDate",
                                                "dataTime",
                                                "stepRange",
                                                "paramId",
                                                "level",
                                                "typeOfLevel"};

// Packing at 24 bits rounds the values, so the files are read back and the expected results
// computed from what kelmar-model itself can see, not from the formulas above.
Decoded decode(const support::TempDir& dir, const std::vector<std::string>& files) {
    Decoded d;
    for (const std::string& f : files) {
        for (const Read& r : model_test::read_grib(dir / f, geometry_keys)) {
            // at() throws if a message lacks the key. Every input has a single number as its step
            // range, so stol reads all of it.
            const long param = std::stol(r.keys.at("paramId")),
                       step = std::stol(r.keys.at("stepRange"));
            if (param == 130) d.t[{step, std::stol(r.keys.at("level"))}] = r.values;
            // The comma keeps both actions under the one condition.
            if (param == 152) d.lnsp[step] = r.values, d.lnsp_messages.push_back(r);
            if (param == 129) d.z = r.values;
        }
    }
    return d;
}

std::string key_of(const Read& r, const std::string& key) {
    const auto at = r.keys.find(key);
    // A key absent from both messages compares equal, so one list of keys serves regular and
    // reduced grids alike.
    return at == r.keys.end() ? "(none)" : at->second;
}

struct Case {
    std::string sample;
    bool one_file;
    // Counted upward from the lowest level: 0 is level 4, 1 is level 3.
    long level_up;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.sample << (c.one_file ? " in one file" : " in three files") << ", level up "
        << c.level_up;
}

class GribModel : public ::testing::TestWithParam<Case> {};

TEST_P(GribModel, MslOnTheInputsGeometryDatesAndStepsValueByValue) {
    const Case& c = GetParam();
    support::TempDir dir;
    std::vector<std::string> args = write_model(dir, c.sample, model(c.sample), c.one_file);
    // This must come before the option and the output name join args, since decode opens every
    // name as an input file.
    const Decoded in = decode(dir, args);
    args.insert(args.begin(), "--level-up=" + std::to_string(c.level_up));
    args.push_back("msl.grib");
    const auto run = model_test::kelmar_model(dir, args);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const auto out = model_test::read_grib(dir / "msl.grib", geometry_keys);
    // The loop below indexes steps and the lnsp messages by s, so a wrong count has to end the
    // test here.
    ASSERT_EQ(out.size(), std::size(steps));
    // With level_up 1 the level is 3, at index 2, and sigma is 0.658.
    const long level = 4 - c.level_up;
    const double sigma = model_test::level_sigma[static_cast<std::size_t>(level - 1)];
    for (std::size_t s = 0; s < out.size(); ++s) {
        const Read& source = in.lnsp_messages[s];
        // The parameter and the level are not compared with the source, because the result is
        // another quantity; the parameter is checked by itself below.
        for (const char* key :
             {"edition", "gridType", "Ni", "Nj", "N", "numberOfPoints", "iScansNegatively",
              "jScansPositively", "latitudeOfFirstGridPointInDegrees",
              "longitudeOfFirstGridPointInDegrees", "latitudeOfLastGridPointInDegrees", "dataDate",
              "dataTime", "stepRange"})
            EXPECT_EQ(key_of(out[s], key), key_of(source, key)) << key << " of message " << s + 1;
        // Reduced grids have a varying number of points per row, which the keys above do not show.
        // For regular grids both lists are empty.
        EXPECT_EQ(out[s].pl, source.pl);
        EXPECT_EQ(out[s].keys.at("paramId"), "151");
        const long step = steps[s];
        const auto& t = in.t.at({step, level});
        const auto& lnsp = in.lnsp.at(step);
        ASSERT_EQ(out[s].values.size(), t.size());
        // The result is packed in GRIB too, so it is compared within 0.01 and not for equality.
        // ASSERT stops at the first bad point instead of reporting thousands.
        for (std::size_t p = 0; p < t.size(); ++p)
            ASSERT_NEAR(out[s].values[p], model_test::reduced(t[p], lnsp[p], in.z[p], sigma), 0.01)
                << "step " << step << " point " << p;
    }
}

// Each of the three grid kinds appears in both editions. File layout and level are spread over the
// six cases, rather than running all 24 combinations.
INSTANTIATE_TEST_SUITE_P(
    Grids, GribModel,
    ::testing::Values(Case{"regular_ll_sfc_grib1", true, 0}, Case{"regular_ll_sfc_grib2", false, 1},
                      Case{"regular_gg_ml_grib1", false, 0}, Case{"regular_gg_ml_grib2", true, 1},
                      Case{"reduced_gg_ml_grib1", true, 1}, Case{"reduced_gg_ml_grib2", false, 0}));

TEST(GribModelLevels, OnlyTheLevelsTheCardNeedsAreConverted) {
    for (long level_up : {0L, 2L}) {
        support::TempDir dir;
        write_model(dir, "regular_ll_sfc_grib2", model("regular_ll_sfc_grib2"), true);
        // --keep leaves the intermediate files in work, where temp.d shows which levels of t were
        // converted.
        const auto run = model_test::kelmar_model(
            dir,
            {"--keep", "work", "--level-up=" + std::to_string(level_up), "model.grib", "msl.grib"});
        ASSERT_EQ(run.exit_status, 0) << run.err;
        std::vector<std::int64_t> levels;
        for (const auto& f : companions::read_fields(dir / "work" / "temp.d"))
            levels.push_back(f.level);
        // The levels wanted run from the chosen one down to the lowest. Level up 2 is level 2, so
        // codes 366, 658 and 902 are needed and 110 is not.
        const std::vector<std::int64_t> lowest = level_up == 0
                                                     ? std::vector<std::int64_t>{902}
                                                     : std::vector<std::int64_t>{366, 658, 902};
        std::vector<std::int64_t> expected;
        // The same levels recur for every step: three fields in all for level up 0, nine for level
        // up 2.
        for (std::size_t s = 0; s < std::size(steps); ++s)
            expected.insert(expected.end(), lowest.begin(), lowest.end());
        EXPECT_EQ(levels, expected) << "level up " << level_up;
        EXPECT_TRUE(std::filesystem::exists(dir / "work" / "pmsl.d"));
    }
}

// A GRIB result under --strict: a run in which kelmar warned (a lapse rate
// beyond the plausible) leaves neither msl.grib nor its temporary file; the
// same run without --strict writes it.
TEST(GribModelStrict, ARunThatWarnedLeavesNoGribResult) {
    for (const bool strict : {false, true}) {
        SCOPED_TRACE(strict ? "--strict" : "plain");
        support::TempDir dir;
        write_model(dir, "regular_ll_sfc_grib2", model("regular_ll_sfc_grib2"), true);
        std::vector<std::string> args = {"--lapse-rate=0.5", "model.grib", "msl.grib"};
        if (strict) args.insert(args.begin(), "--strict");
        const auto run = model_test::kelmar_model(dir, args);
        EXPECT_EQ(run.exit_status, strict ? 1 : 0) << run.err;
        // rfind with position 0 matches only at the very start, so the warning must be the first
        // thing on standard error.
        EXPECT_EQ(run.err.rfind("*** WARNING *** KELMAR: THE LAPSE RATE", 0), 0u) << run.err;
        // Comparing the search result with strict also checks that the plain run does not print
        // this line.
        EXPECT_EQ(
            run.err.find("kelmar-model: --strict: 1 warning(s) from kelmar: ") != std::string::npos,
            strict)
            << run.err;
        EXPECT_EQ(std::filesystem::exists(dir / "msl.grib"), !strict);
        // Going through the whole directory catches a leftover temporary file whatever its name.
        for (const std::string& name : support::files_in(dir.path()))
            EXPECT_TRUE(name == "model.grib" || name == "msl.grib") << name;
    }
}

// psl.nc from GRIB on a full disk: exit status 1, the system's reason, and
// nothing left there.
TEST(GribModelToNetcdf, AFullDiskEndsWithTheSystemsReason) {
    support::TempDir dir;
    companion_test::TinyFileSystem disk(dir / "disk");
    // Where the small file system cannot be mounted the case is skipped, with the reason, rather
    // than failed.
    if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
    // The input lies outside the small disk, so only the result has to find room there.
    write_model(dir, "regular_gg_ml_grib2", model("regular_gg_ml_grib2"), true);
    disk.fill("filler");
    const auto run = model_test::kelmar_model(dir, {"model.grib", "disk/psl.nc"});
    EXPECT_EQ(run.exit_status, 1) << run.err;
    // The first line: the sanitizers' build adds its report of the
    // library's suppressed leaks after it.
    EXPECT_EQ(run.err.rfind("kelmar-model: cannot write disk/psl.nc: No space left on device\n", 0),
              0u)
        << run.err;
    // The filler alone remains: neither a partial psl.nc nor a temporary file is left beside it.
    EXPECT_EQ(support::files_in(dir / "disk"), std::set<std::string>{"filler"});
}

TEST(GribModelToNetcdf, PslOnTheGribLatitudesAndLongitudes) {
    support::TempDir dir;
    write_model(dir, "regular_gg_ml_grib2", model("regular_gg_ml_grib2"), true);
    const Decoded in = decode(dir, {"model.grib"});
    const auto run = model_test::kelmar_model(dir, {"model.grib", "psl.nc"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const auto lat = model_test::nc_values(dir / "psl.nc", "lat");
    const auto psl = model_test::nc_values(dir / "psl.nc", "psl");
    ASSERT_EQ(lat.size(), 64u);
    EXPECT_GT(lat.front(), 87.0);  // north first, as the message's rows
    // Gaussian latitudes lie symmetrically about the equator and do not include the poles, hence
    // the bound of 87 above instead of a test for 90.
    EXPECT_NEAR(lat.front(), -lat.back(), 1e-9);
    EXPECT_EQ(model_test::nc_text(dir / "psl.nc", "time", "units"),
              "hours since 2007-03-23 12:00:00");
    // The time values count from the reference time in the units, so they equal the steps.
    EXPECT_EQ(model_test::nc_values(dir / "psl.nc", "time"), (std::vector<double>{0, 6, 12}));
    // 8192 is 64 rows of 128 columns.
    ASSERT_EQ(psl.size(), 3u * 8192u);
    // Every seventh point is compared, 1171 in each step. As 7 and 128 have no common factor, the
    // points checked wander over all columns. The psl values are not packed, so they must equal
    // the reduction rounded to float.
    for (std::size_t s = 0; s < 3; ++s)
        for (std::size_t p = 0; p < 8192; p += 7)
            ASSERT_EQ(psl[s * 8192 + p],
                      static_cast<float>(model_test::reduced(
                          in.t.at({steps[s], 4})[p], in.lnsp.at(steps[s])[p], in.z[p], 0.902)))
                << s << " " << p;
}

// ---- refusals: exit 1, the reason on standard error, nothing written ----

struct Refusal {
    std::string name, reason;
    // Applied to a complete model before it is written, so that each case differs from a good
    // input in one respect.
    std::function<void(Model&)> change;
    std::string sample = "regular_ll_sfc_grib2";
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class GribRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(GribRefusal, ExitsOneNamingTheMessage) {
    const Refusal& r = GetParam();
    support::TempDir dir;
    Model m = model(r.sample);
    r.change(m);
    write_model(dir, r.sample, m, false);
    // A change to the model cannot produce this case, because write_model writes all the files
    // from one sample. Instead lnsp.grib is overwritten with fields on another grid.
    if (r.name == "grids differ") {
        Model other = model("regular_gg_ml_grib2");
        model_test::write_grib(dir / "lnsp.grib", "regular_gg_ml_grib2", other.lnsp);
    }
    // The inputs are always three files, so the reason can be checked for the name of the file at
    // fault.
    const auto run = model_test::kelmar_model(dir, {"t.grib", "lnsp.grib", "z.grib", "msl.grib"});
    EXPECT_EQ(run.exit_status, 1) << run.err;
    EXPECT_NE(run.err.find(r.reason), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "msl.grib"));
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, GribRefusal,
    ::testing::Values(
        Refusal{
            "spectral",
            "t.grib: message 1 (paramId 130): a spectral field (gridType sh); kelmar-model needs a grid-point field",
            [](Model& m) {
                // Grid-point values do not belong in a spectral message; cleared, they leave the
                // sample's own data in place.
                for (auto* field : {&m.t, &m.lnsp, &m.z})
                    for (auto& message : *field) message.values.clear();
            },
            "sh_ml_grib2"},
        Refusal{"no pv", "t.grib: message 1 (paramId 130): hybrid level 1 without a pv array",
                [](Model& m) {
                    for (auto& t : m.t) t.pv = false;
                }},
        Refusal{"no geopotential", "no surface geopotential",
                [](Model& m) { m.z.front().param = 167; }},
        Refusal{
            "steps differ",
            "the times differ: t.grib: t (paramId 130) has 3 times, lnsp.grib: message 1 (paramId 152) 2",
            [](Model& m) { m.lnsp.pop_back(); }},
        Refusal{"grids differ", "the grids differ", [](Model&) {}},
        Refusal{
            "missing values",
            "lnsp.grib: message 2: 1 missing value (bitmap); kelmar needs a value at every point",
            [](Model& m) { m.lnsp[1].first_missing = true; }}),
    [](const auto& info) {
        // googletest allows only letters, digits and underscores in a test name, so "no pv"
        // becomes no_pv.
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

}  // namespace

namespace {

// The rows' latitudes and columns' longitudes of a sample's regular grid.
void sample_axes(const std::string& sample, std::vector<double>& lat, std::vector<double>& lon) {
    codes_handle* h = codes_grib_handle_new_from_samples(nullptr, sample.c_str());
    long ni = 0, nj = 0;
    codes_get_long(h, "Ni", &ni);
    codes_get_long(h, "Nj", &nj);
    std::vector<double> all_lat(static_cast<std::size_t>(ni * nj)), all_lon(all_lat.size());
    std::size_t n = all_lat.size();
    codes_get_double_array(h, "latitudes", all_lat.data(), &n);
    codes_get_double_array(h, "longitudes", all_lon.data(), &n);
    codes_handle_delete(h);
    // The library gives a latitude and a longitude for every point, row after row. The first ni
    // longitudes are therefore the columns, and the latitude of row j is at j * ni: with 16
    // columns, at 0, 16, 32 and so on.
    lon.assign(all_lon.begin(), all_lon.begin() + ni);
    lat.clear();
    for (long j = 0; j < nj; ++j) lat.push_back(all_lat[static_cast<std::size_t>(j * ni)]);
}

// GRIB t and lnsp with a NetCDF geopotential: taken when the NetCDF
// coordinates are the messages' rows and columns, refused when its rows run
// the other way.
TEST(MixedModel, AGeopotentialInNetcdfOnTheGribGrid) {
    const std::string sample = "regular_ll_sfc_grib2";
    std::vector<double> lat, lon;
    sample_axes(sample, lat, lon);
    for (bool reversed : {false, true}) {
        support::TempDir dir;
        Model m = model(sample);
        model_test::write_grib(dir / "t.grib", sample, m.t);
        model_test::write_grib(dir / "lnsp.grib", sample, m.lnsp);
        std::vector<double> rows = lat;
        // Only the coordinate is reversed. The shape and the values stay as they are, so the
        // program can tell the grids apart by the latitudes alone.
        if (reversed) std::reverse(rows.begin(), rows.end());
        model_test::NcFile z;
        z.dims = {{"lat", lat.size()}, {"lon", lon.size()}};
        z.vars = {{"lat", {"lat"}, rows, NC_DOUBLE, {{"units", "degrees_north"}}},
                  {"lon", {"lon"}, lon, NC_DOUBLE, {{"units", "degrees_east"}}},
                  {"z",
                   {"lat", "lon"},
                   m.z.front().values,
                   NC_DOUBLE,
                   {{"standard_name", "surface_geopotential"}, {"units", "m2 s-2"}}}};
        model_test::write_netcdf(dir / "z.nc", z);
        const auto run = model_test::kelmar_model(dir, {"t.grib", "lnsp.grib", "z.nc", "msl.grib"});
        if (reversed) {
            EXPECT_EQ(run.exit_status, 1) << run.err;
            EXPECT_NE(
                run.err.find(
                    "the grids differ: t.grib: t (paramId 130) is 16 x 31, z.nc: z is 16 x 31 at "
                    "other latitudes or longitudes"),
                std::string::npos)
                << run.err;
            // A refused run has no result to compare.
            continue;
        }
        ASSERT_EQ(run.exit_status, 0) << run.err;
        // Only the GRIB fields are read back. The geopotential went into z.nc as doubles without
        // packing, so the model's values are exactly those the program reads.
        const Decoded in = decode(dir, {"t.grib", "lnsp.grib"});
        const auto out = model_test::read_grib(dir / "msl.grib", geometry_keys);
        ASSERT_EQ(out.size(), std::size(steps));
        // Without --level-up the lowest level is used, level 4 with sigma 0.902.
        for (std::size_t s = 0; s < out.size(); ++s)
            for (std::size_t p = 0; p < out[s].values.size(); ++p)
                ASSERT_NEAR(out[s].values[p],
                            model_test::reduced(in.t.at({steps[s], 4})[p], in.lnsp.at(steps[s])[p],
                                                m.z.front().values[p], 0.902),
                            0.01)
                    << "step " << steps[s] << " point " << p;
    }
}

}  // namespace
