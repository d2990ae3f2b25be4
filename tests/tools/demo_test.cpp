// The demo's promise: kelmar run on dsgen's sample inputs finds plausible
// sea-level pressures, over the mountains as over the sea, at every
// density; and scripts/demo runs the whole job and lists the result.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "tools/companions.h"

namespace {

using companions::Field;

// Turns heights in metres into the geopotential that the PHIS field holds.
constexpr double grav = 9.80616;

class DemoDensity : public ::testing::TestWithParam<int> {};

// Runs the default sample through kelmar, then judges the result twice: each point must lie
// between 90000 and 110000 Pa, and each high mountain point must agree with the sea points of its
// own latitude row.
TEST_P(DemoDensity, SeaLevelPressuresArePlausibleAlsoOverMountains) {
    support::TempDir dir;
    const std::string density = std::to_string(GetParam());
    ASSERT_EQ(companions::dsgen(dir, {"--density", density}).exit_status, 0);
    support::write_file(dir / "card", "PMSL          0.0065    0\n");
    const support::RunResult r =
        companions::kelmar(dir, {"temp.d", "lnsp.d", "phis.d", "pmsl.d", "card"});
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    // One field for each of dsgen's four default steps.
    EXPECT_NE(r.out.find("0    4 FIELDS SAVED\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "") << "the sample data draw no plausibility warning";

    const std::vector<Field> pmsl = companions::read_fields(dir / "pmsl.d");
    const std::vector<Field> phis = companions::read_fields(dir / "phis.d");
    ASSERT_EQ(pmsl.size(), 4u);
    ASSERT_EQ(phis.size(), 1u);
    // One geopotential field serves all the steps, and its points are numbered as those of the
    // pressure fields, so one index reads both.
    const std::vector<double>& height = phis[0].values;
    std::size_t mountain_points = 0;
    for (const Field& f : pmsl) {
        ASSERT_EQ(f.values.size(), 128u * 64u);
        // Longitude varies fastest, so a row is 128 neighbouring values: row 2 is points 256 to
        // 383.
        for (std::size_t row = 0; row < 64; ++row) {
            // The mean over the sea points of the latitude row.
            double sea = 0.0;
            int n = 0;
            for (std::size_t i = row * 128; i < row * 128 + 128; ++i) {
                ASSERT_GE(f.values[i], 9.0e4) << "step " << f.nstep << " point " << i;
                ASSERT_LE(f.values[i], 1.1e5) << "step " << f.nstep << " point " << i;
                // A sea point is one whose geopotential reads back as exactly zero, so packing
                // must preserve that zero at each density.
                if (height[i] == 0.0) sea += f.values[i], ++n;
            }
            // A row that is all land has no sea mean to compare with, and dividing by n would
            // fail.
            if (n == 0) continue;
            sea /= n;
            for (std::size_t i = row * 128; i < row * 128 + 128; ++i) {
                // The threshold is 9.80616 * 1500, about 14709 m2/s2. Surface pressure at 1500 m
                // is roughly 84500 Pa in a standard atmosphere, so a value not reduced to sea
                // level would miss the 3000 Pa tolerance by far.
                if (height[i] < grav * 1500.0) continue;
                ++mountain_points;
                EXPECT_NEAR(f.values[i], sea, 3000.0) << "step " << f.nstep << " point " << i;
            }
        }
    }
    // The count runs over all four fields. Without it the mountain check would pass on data that
    // has no mountains.
    EXPECT_GT(mountain_points, 100u);  // the check did meet mountains
}

// The parameter is the packing density given to dsgen, so the same bounds hold for unpacked and
// packed input alike.
INSTANTIATE_TEST_SUITE_P(Densities, DemoDensity, ::testing::Values(0, 1, 2, 3, 4));

// A 0.25 degree grid, 1440 x 721 points, in every build: dsgen and kelmar
// given the capacity of 1048576 values in their environment (as
// KELMAR_FIELD_POINTS=1048576 builds it for CI): the sample atmosphere's
// sea-level pressures come back at every point.
TEST(Demo, AQuarterDegreeGridGivesPlausibleSeaLevelPressures) {
    // These make 1038240 points, which fit the 1048576 values set below.
    constexpr std::int64_t nlon = 1440, nlat = 721;
    support::TempDir dir;
    const std::vector<std::pair<std::string, std::string>> capacity = {
        {"KELMAR_FIELD_POINTS", "1048576"}};
    const support::RunResult made = support::run_program_in_env(
        DSGEN_BINARY, {"--grid", "1440x721", "--steps", "1", "--levels", "500,995"}, dir.path(),
        capacity);
    ASSERT_EQ(made.exit_status, 0) << made.err;
    support::write_file(dir / "card", "PMSL          0.0065    0\n");
    const support::RunResult r = support::run_program_in_env(
        support::kelmar_binary(), {"temp.d", "lnsp.d", "phis.d", "pmsl.d", "card"}, dir.path(),
        capacity, 60, "kelmar");
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    // The label line shows step 6, level 1, the grid, and the packing density 2 that dsgen takes
    // when none is given.
    EXPECT_NE(r.out.find(" GRID         6  PMSL         1  1440   721     0     2\n"),
              std::string::npos)
        << r.out;
    const std::vector<Field> pmsl = companions::read_fields(dir / "pmsl.d");
    ASSERT_EQ(pmsl.size(), 1u);
    ASSERT_EQ(pmsl[0].values.size(), static_cast<std::size_t>(nlon * nlat));
    double sum = 0.0;
    for (std::size_t i = 0; i < pmsl[0].values.size(); ++i) {
        ASSERT_GE(pmsl[0].values[i], 9.0e4) << "point " << i;
        ASSERT_LE(pmsl[0].values[i], 1.1e5) << "point " << i;
        sum += pmsl[0].values[i];
    }
    // The plain mean over grid points, not weighted by area; the bounds in the loop alone would
    // let a shift of the whole field through.
    EXPECT_NEAR(sum / static_cast<double>(nlon * nlat), 101325.0, 200.0);
}

TEST(Demo, ScriptRunsTheJobAndListsTheResult) {
    support::TempDir dir;
    // The script is given the directory that holds the dsgen binary as its build directory.
    const std::string build = std::filesystem::path(DSGEN_BINARY).parent_path().string();
    const support::RunResult r = support::run_program(
        "/bin/bash", {DEMO_SCRIPT, build, (dir / "demo").string()}, dir.path(), "", 120);
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    // The byte count can be checked by hand: 131456 / 4 is 32864 an entry, which is four bytes for
    // each of the 128 x 64 points and 96 more.
    for (const char* part : {"0** kelmar(temp.d,lnsp.d,phis.d,pmsl.d,input=card)\n",
                             " GAM= 0.650E-02 TEMP. LEVEL USED IS ILEV - 0 + 1/2\n",
                             "0    4 FIELDS SAVED\n", "  END  KELMAR  ", " DATASET pmsl.d\n",
                             " GRID        24  PMSL         1     128      64       0       2\n",
                             "      4 ENTRIES,      131456 BYTES\n"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
    EXPECT_TRUE(std::filesystem::exists(dir / "demo" / "card"));
}

}  // namespace
