// kelmar-batch with the real kelmar-model: a line naming a CF NetCDF file
// runs kelmar-model in the run's directory, and its result is, value for
// value, that of kelmar-model run by hand on the same file; a file that
// kelmar-model refuses is a failed run with kelmar-model's reason.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "model_fixtures.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using model_test::NcFile;
using support::read_file;
using support::RunResult;
using support::TempDir;
using support::write_file;

// Two steps of two hybrid levels (codes 500 and 995) on a 3 x 4 grid.
NcFile small_model(bool with_temperature) {
    NcFile c;
    // The sizes fix how many values each variable needs: 2 x 2 x 12 = 48 for T, 2 x 12 = 24 for PS
    // and 12 for PHIS, which has no time.
    c.dims = {{"time", 2}, {"lev", 2}, {"lat", 3}, {"lon", 4}};
    c.vars.push_back(
        {"time", {"time"}, {0.0, 6.0}, NC_DOUBLE, {{"units", "hours since 2000-01-01"}}});
    c.vars.push_back({"lev",
                      {"lev"},
                      {0.5, 0.995},
                      NC_DOUBLE,
                      {{"standard_name", "atmosphere_hybrid_sigma_pressure_coordinate"},
                       {"formula_terms", "a: hyam b: hybm p0: P0 ps: PS"}}});
    // For each level the two coefficients add up to its `lev` value: 0.02 + 0.48 = 0.5 and 0 +
    // 0.995 = 0.995. By the CF formula a * p0 + b * ps, the upper level lies at 2000 + 47040 =
    // 49040 Pa where the surface pressure is 98000 Pa.
    c.vars.push_back({"hyam", {"lev"}, {0.02, 0.0}});
    c.vars.push_back({"hybm", {"lev"}, {0.48, 0.995}});
    c.vars.push_back({"P0", {}, {100000.0}, NC_DOUBLE, {{"units", "Pa"}}});
    c.vars.push_back({"lat", {"lat"}, {-30.0, 0.0, 30.0}, NC_DOUBLE, {{"units", "degrees_north"}}});
    c.vars.push_back(
        {"lon", {"lon"}, {0.0, 90.0, 180.0, 270.0}, NC_DOUBLE, {{"units", "degrees_east"}}});
    // The loops run in the order of the variables' dimensions, time outermost and the 12 grid
    // points innermost, because NetCDF stores the last dimension as the fastest. The last value of
    // ta, at t = 1, k = 1, p = 11, is 250 + 20 + 5.5 + 1 = 276.5 K.
    std::vector<double> ta, ps, phis;
    for (int t = 0; t < 2; ++t)
        for (int k = 0; k < 2; ++k)
            for (int p = 0; p < 12; ++p) ta.push_back(250.0 + 20.0 * k + 0.5 * p + t);
    for (int t = 0; t < 2; ++t)
        for (int p = 0; p < 12; ++p) ps.push_back(98000.0 + 150.0 * p + 10.0 * t);
    for (int p = 0; p < 12; ++p) phis.push_back(800.0 * p);
    // The temperature is all that the two forms of the file differ in, so a refusal of the one
    // without it comes from its absence.
    if (with_temperature)
        c.vars.push_back({"T",
                          {"time", "lev", "lat", "lon"},
                          ta,
                          NC_FLOAT,
                          {{"standard_name", "air_temperature"}, {"units", "K"}}});
    c.vars.push_back({"PS",
                      {"time", "lat", "lon"},
                      ps,
                      NC_FLOAT,
                      {{"standard_name", "surface_air_pressure"}, {"units", "Pa"}}});
    c.vars.push_back({"PHIS",
                      {"lat", "lon"},
                      phis,
                      NC_FLOAT,
                      {{"standard_name", "surface_geopotential"}, {"units", "m2 s-2"}}});
    return c;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// One batch holds a plain line, a line with options and a line bound to fail. The first two are
// then repeated by hand and compared, and the third is followed through the summary and the
// printed table.
TEST(BatchRealModel, AModelLineGivesWhatKelmarModelGivesByHand) {
    TempDir dir;
    model_test::write_netcdf(dir / "model.nc", small_model(true));
    model_test::write_netcdf(dir / "no-ta.nc", small_model(false), NC_CLASSIC_MODEL);
    write_file(dir / "manifest",
               "low model.nc\nup model.nc --level-up=1 --lapse-rate=0.005\n"
               "bad no-ta.nc\n");
    const RunResult r = support::run_program(BATCH_BINARY, {"manifest", "work"}, dir.path(), "", 60,
                                             "kelmar-batch");
    // One failed run is enough for exit status 1, though the other two pass.
    EXPECT_EQ(r.exit_status, 1) << r.err << r.out;
    struct Case {
        const char* name;
        std::vector<std::string> options;
    };
    for (const Case& c : {Case{"low", {}}, Case{"up", {"--level-up=1", "--lapse-rate=0.005"}}}) {
        std::vector<std::string> args = c.options;
        // The input comes before the output, after any options. The output lands beside the
        // manifest, so it cannot overwrite the batch's result under work.
        args.insert(args.end(), {"model.nc", std::string(c.name) + ".nc"});
        const RunResult by_hand = model_test::kelmar_model(dir, args);
        ASSERT_EQ(by_hand.exit_status, 0) << by_hand.err;
        const std::vector<double> want =
            model_test::nc_values(dir / (std::string(c.name) + ".nc"), "psl");
        // 2 steps of 12 points. Without this check, two empty results would compare equal.
        ASSERT_EQ(want.size(), 24u) << c.name;
        const std::vector<double> got =
            model_test::nc_values(dir / "work" / c.name / "psl.nc", "psl");
        // Compared without a tolerance: the same program on the same input has to give the same
        // values to the last bit.
        EXPECT_EQ(got, want) << c.name;
    }
    std::map<std::string, std::vector<std::string>> rows;
    for (const std::string& line : lines_of(read_file(dir / "work" / "summary.tsv"))) {
        std::vector<std::string> f;
        std::istringstream in(line);
        // getline yields no field after a final tab, so a row whose last column is empty comes out
        // one shorter. The columns read below all come before that one.
        for (std::string field; std::getline(in, field, '\t');) f.push_back(field);
        rows[f.at(0)] = f;
    }
    // Column 6 is the outcome, column 3 the count of fields saved, and column 1 the exit status. A
    // run missing from the summary gives an empty row here, and at() then throws.
    EXPECT_EQ(rows["low"].at(6), "ok");
    EXPECT_EQ(rows["low"].at(3), "2");  // kelmar's report, read from standard error
    EXPECT_EQ(rows["up"].at(6), "ok");
    EXPECT_EQ(rows["bad"].at(1), "1");
    EXPECT_EQ(rows["bad"].at(6), "failed");
    // at(0) throws if the failed run left nothing on standard error, so an empty reason cannot
    // pass as a match with every line's end.
    const std::string first_error = lines_of(read_file(dir / "work" / "bad" / "stderr.txt")).at(0);
    bool listed = false;
    for (const std::string& line : lines_of(r.out))
        listed = listed || (line.starts_with("FAILED bad ") && line.ends_with(first_error));
    EXPECT_TRUE(listed) << r.out;
}

// A line of three GRIB files (temperature on four hybrid levels with their
// coefficients, ln surface pressure, surface geopotential): psl.grib holds
// what kelmar-model gives by hand.
TEST(BatchRealModel, AGribLineGivesWhatKelmarModelGivesByHand) {
    TempDir dir;
    const std::string sample = "regular_gg_ml_grib2";
    const std::size_t n = model_test::sample_points(sample);
    // The grid comes from the sample, so the number of points is not fixed here. Zero points would
    // let the comparisons at the end hold without any data.
    ASSERT_GT(n, 0u) << sample;
    std::vector<model_test::Message> t, lnsp, z;
    std::vector<double> values(n);
    for (long level = 1; level <= 4; ++level) {
        // Each level is 10 K warmer than the one before, and the remainder keeps the variation
        // within a level below 1 K, whatever the size of the grid: level 4 spans 280 to 280.999 K.
        for (std::size_t p = 0; p < n; ++p) values[p] = 240.0 + 10.0 * level + 0.001 * (p % 1000);
        t.push_back({130, "hybrid", level, 0, values});
    }
    // The field holds the logarithm, so the pressure is made first, from 96000 to 96000 + 2 * 996
    // = 97992 Pa, and log is taken of it.
    for (std::size_t p = 0; p < n; ++p) values[p] = std::log(96000.0 + 2.0 * (p % 997));
    lnsp.push_back({152, "hybrid", 1, 0, values});
    // Heights of 0 to 3 * 499 = 1497 m, multiplied by gravity to make a geopotential.
    for (std::size_t p = 0; p < n; ++p) values[p] = 9.80616 * 3.0 * (p % 500);
    z.push_back({129, "surface", 0, 0, values, false});
    model_test::write_grib(dir / "t.grib", sample, t);
    model_test::write_grib(dir / "lnsp.grib", sample, lnsp);
    model_test::write_grib(dir / "z.grib", sample, z);
    write_file(dir / "manifest", "g t.grib lnsp.grib z.grib\n");
    const RunResult r = support::run_program(BATCH_BINARY, {"manifest", "work"}, dir.path(), "", 60,
                                             "kelmar-batch");
    // Fatal, since the result read below is there only if the run passed.
    ASSERT_EQ(r.exit_status, 0) << r.err << r.out;
    const RunResult by_hand =
        model_test::kelmar_model(dir, {"t.grib", "lnsp.grib", "z.grib", "by-hand.grib"});
    ASSERT_EQ(by_hand.exit_status, 0) << by_hand.err;
    const auto want = model_test::read_grib(dir / "by-hand.grib", {"paramId"});
    const auto got = model_test::read_grib(dir / "work" / "g" / "psl.grib", {"paramId"});
    // The input holds a single time step, so one message is expected on each side. Both checks are
    // fatal because element 0 is read next.
    ASSERT_EQ(want.size(), 1u);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].keys, want[0].keys);
    // Ties the result to the grid of the input; the equality below would also hold for two results
    // of the same wrong length.
    EXPECT_EQ(got[0].values.size(), n);
    EXPECT_EQ(got[0].values, want[0].values);
}

}  // namespace
