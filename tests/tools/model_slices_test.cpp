// A large NetCDF grid reduced in slices of its rows, each by a kelmar of its
// own: when slices are taken, that the gathered result is the whole run's,
// bit for bit, and that what only the whole run can tell (a warning naming
// a point, a refusal naming a value's place) is what the whole run tells.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "model_fixtures.h"
#include "tiny_file_system.h"
#include "tools/model/result_records.h"
#include "tools/model/run.h"
#include "tools/nc2ds/dataset_writer.h"

namespace {

using model_test::NcFile;
using model_test::Var;

std::size_t processors() {
    cpu_set_t set;
    return ::sched_getaffinity(0, sizeof set, &set) == 0 ? static_cast<std::size_t>(CPU_COUNT(&set))
                                                         : 1;
}

// ---- how many slices ----

model::Field field(std::size_t nx, std::size_t ny, bool rows) {
    model::Field f;
    f.nx = nx, f.ny = ny;
    if (rows) f.read_rows = [](auto, auto, auto, auto, auto, auto&) { return true; };
    return f;
}

struct SliceCount {
    const char* name;
    std::size_t nx, ny;
    bool grib_surface_pressure;  // a field without rows of its own to read
    const char* keep;
    bool report;
    model::Format format;
    std::size_t expected;  // before the processors' bound
};

class ModelSlices : public ::testing::TestWithParam<SliceCount> {};

TEST_P(ModelSlices, TakenOnlyForALargeNetcdfGridAndResult) {
    const SliceCount c = GetParam();
    model::Inputs in;
    in.ta = field(c.nx, c.ny, true);
    in.lnsp = field(c.nx, c.ny, !c.grib_surface_pressure);
    in.phis = field(c.nx, c.ny, true);
    model::Options o;
    o.keep = c.keep, o.report = c.report, o.format = c.format;
    EXPECT_EQ(model::slices_for(in, o),
              std::max<std::size_t>(1, std::min(c.expected, processors())));
}

INSTANTIATE_TEST_SUITE_P(
    Grids, ModelSlices,
    ::testing::Values(
        SliceCount{"T42", 128, 64, false, "", false, model::Format::netcdf, 1},
        SliceCount{"JustUnderTwoSlices", 1023, 256, false, "", false, model::Format::netcdf, 1},
        SliceCount{"TwoSlices", 1024, 256, false, "", false, model::Format::netcdf, 2},
        SliceCount{"QuarterDegree", 1440, 721, false, "", false, model::Format::netcdf,
                   model::most_slices},
        SliceCount{"NoMoreSlicesThanRows", 400000, 3, false, "", false, model::Format::netcdf, 3},
        SliceCount{"KeptDatasetFiles", 1440, 721, false, "kept", false, model::Format::netcdf, 1},
        SliceCount{"KelmarsReport", 1440, 721, false, "", true, model::Format::netcdf, 1},
        SliceCount{"GribSurfacePressure", 1440, 721, true, "", false, model::Format::netcdf, 1},
        SliceCount{"GribResult", 1440, 721, false, "", false, model::Format::grib, 1}),
    [](const ::testing::TestParamInfo<SliceCount>& info) { return info.param.name; });

// ---- the records of the slices gathered ----

// A slice's pmsl.d: a PMSL record of `points` values for each step, its
// values the step times 1000 plus the point's place in the whole field.
void write_slice(const std::filesystem::path& path, std::size_t first, std::size_t points,
                 const std::vector<std::int64_t>& steps) {
    nc2ds::DatasetWriter w(30, points, 1);
    std::string why;
    ASSERT_TRUE(w.open(path, why)) << why;
    std::vector<double> v(points);
    for (std::int64_t step : steps) {
        for (std::size_t p = 0; p < points; ++p)
            v[p] = 1000.0 * static_cast<double>(step) + static_cast<double>(first + p);
        w.put(step, "PMSL", 1, static_cast<std::int64_t>(points), 1, v);
    }
    ASSERT_TRUE(w.close(why) && w.commit(why)) << why;
}

struct Gathering {
    const char* name;
    std::vector<std::int64_t> first_steps, second_steps;
    std::size_t second_points;  // written in the second slice's records (3 expected)
    const char* failure;        // in the reason; nullptr when the records are gathered
};

class ModelSliceRecords : public ::testing::TestWithParam<Gathering> {};

TEST_P(ModelSliceRecords, GatheredStepByStepOrRefusedWithTheReason) {
    const Gathering c = GetParam();
    support::TempDir dir;
    write_slice(dir / "a.d", 0, 2, c.first_steps);
    write_slice(dir / "b.d", 2, c.second_points, c.second_steps);
    model::ResultSource source;
    source.slices = {{(dir / "a.d").string(), 2}, {(dir / "b.d").string(), 3}};
    std::vector<std::int64_t> steps;
    std::string why;
    const bool read = model::each_result(
        source, 5,
        [&](std::int64_t step, std::span<const double> v, std::string&) {
            steps.push_back(step);
            for (std::size_t p = 0; p < v.size(); ++p)
                EXPECT_EQ(v[p], 1000.0 * static_cast<double>(step) + static_cast<double>(p));
            return true;
        },
        why);
    if (c.failure == nullptr) {
        EXPECT_TRUE(read) << why;
        EXPECT_EQ(steps, c.first_steps);
    } else {
        EXPECT_FALSE(read);
        EXPECT_NE(why.find(c.failure), std::string::npos) << why;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Records, ModelSliceRecords,
    ::testing::Values(Gathering{"ThreeSteps", {1, 2, 3}, {1, 2, 3}, 3, nullptr},
                      Gathering{"SecondEndsFirst", {1, 2, 3}, {1, 2}, 3, "ends before step 3"},
                      Gathering{"SecondHoldsMore", {1, 2}, {1, 2, 3}, 3, "more records than"},
                      Gathering{
                          "StepsDiffer", {1, 2}, {1, 3}, 3, "step 3 where the first slice has 2"},
                      Gathering{"RecordOfAnotherSize", {1}, {1}, 4, "a record of 4 values, not 3"},
                      Gathering{"NoRecord", {}, {}, 3, "kelmar saved no field"}),
    [](const ::testing::TestParamInfo<Gathering>& info) { return info.param.name; });

// ---- kelmar-model on a grid it slices ----

// 1000 x 395 points (three slices, of 131, 132 and 132 rows), two levels
// and `times` steps, the temperature and surface pressure as floats.
struct LargeModel : model_test::GridModel {
    explicit LargeModel(std::size_t nlon = 1000, std::size_t nlat = 395, std::size_t times = 2)
        : GridModel{nlon, nlat, times, NC_FLOAT} {}
};

NcFile large_file(const LargeModel& m) { return model_test::grid_file(m); }

struct Runs {
    support::RunResult sliced, whole;
};

// kelmar-model on large.nc, in slices (where this machine has the
// processors for them) and as one run (--keep), with TMPDIR `tmp`.
Runs both_ways(const support::TempDir& dir, const std::vector<std::string>& options) {
    std::filesystem::create_directories(dir / "tmp");
    const auto run = [&](const std::vector<std::string>& extra, const char* output) {
        std::vector<std::string> args = {"TMPDIR=" + (dir / "tmp").string(), MODEL_BINARY};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {"large.nc", output});
        return support::run_program("/usr/bin/env", args, dir.path(), "", 120, "env");
    };
    return {run({}, "sliced.nc"), run({"--keep", (dir / "kept").string()}, "whole.nc")};
}

TEST(ModelSlicedRun, WritesTheWholeRunsResultBitForBit) {
    if (processors() < 2) GTEST_SKIP() << "one processor: the grid is not sliced here";
    support::TempDir dir;
    const LargeModel m;
    const NcFile file = large_file(m);
    model_test::write_netcdf(dir / "large.nc", file);
    for (const char* precision : {"--double", "--format=netcdf"}) {
        const Runs r = both_ways(dir, {precision});
        ASSERT_EQ(r.sliced.exit_status, 0) << r.sliced.err;
        ASSERT_EQ(r.whole.exit_status, 0) << r.whole.err;
        EXPECT_EQ(r.sliced.err, r.whole.err);
        const auto sliced = model_test::nc_values(dir / "sliced.nc", "psl");
        ASSERT_EQ(sliced.size(), m.times * m.points());
        EXPECT_TRUE(sliced == model_test::nc_values(dir / "whole.nc", "psl")) << precision;
        for (const char* coordinate : {"time", "lat", "lon"})
            EXPECT_EQ(model_test::nc_values(dir / "sliced.nc", coordinate),
                      model_test::nc_values(dir / "whole.nc", coordinate));
        EXPECT_TRUE(support::files_in(dir / "tmp").empty());
    }
    // Each slice's first and last points, against the formula.
    const std::vector<double> psl = model_test::nc_values(dir / "sliced.nc", "psl");
    const Var& ta = file.vars[4];
    const Var& ps = file.vars[5];
    const Var& phis = file.vars[6];
    const std::size_t n = m.points();
    for (std::size_t row : {0, 130, 131, 262, 263, 394})
        for (std::size_t p : {row * m.nlon, row * m.nlon + m.nlon - 1}) {
            const double expected = model_test::reduced(
                static_cast<float>(ta.values[(1 * 2 + 1) * n + p]),
                std::log(static_cast<double>(static_cast<float>(ps.values[n + p]))), phis.values[p],
                0.99);
            EXPECT_EQ(psl[n + p], static_cast<double>(static_cast<float>(expected)))
                << "point " << p;
        }
}

// A temperature kelmar warns of, in the last slice: the warning is the
// whole run's (naming the point in the whole grid), and so is the result.
TEST(ModelSlicedRun, AWarningIsTheWholeRunsWarning) {
    if (processors() < 2) GTEST_SKIP() << "one processor: the grid is not sliced here";
    support::TempDir dir;
    const LargeModel m;
    NcFile file = large_file(m);
    const std::size_t point = 300 * m.nlon + 17;
    file.var("ta").values[(0 * 2 + 1) * m.points() + point] = 120.0;
    model_test::write_netcdf(dir / "large.nc", file);
    const Runs r = both_ways(dir, {"--double"});
    ASSERT_EQ(r.sliced.exit_status, 0) << r.sliced.err;
    EXPECT_NE(r.sliced.err.find("WARNING"), std::string::npos) << r.sliced.err;
    EXPECT_NE(r.sliced.err.find(std::to_string(point + 1)), std::string::npos) << r.sliced.err;
    EXPECT_EQ(r.sliced.err, r.whole.err);
    EXPECT_TRUE(model_test::nc_values(dir / "sliced.nc", "psl") ==
                model_test::nc_values(dir / "whole.nc", "psl"));
    EXPECT_TRUE(support::files_in(dir / "tmp").empty());
}

// A fill value in the last slice's rows at the last time: the refusal names
// its place in the whole grid, as the whole run does, and leaves nothing.
TEST(ModelSlicedRun, AFillValueIsNamedAtItsPlaceInTheWholeGrid) {
    if (processors() < 2) GTEST_SKIP() << "one processor: the grid is not sliced here";
    support::TempDir dir;
    const LargeModel m;
    NcFile file = large_file(m);
    Var& ps = file.var("ps");
    ps.numbers["_FillValue"] = -1.0;
    ps.values[1 * m.points() + 394 * m.nlon + 7] = -1.0;
    model_test::write_netcdf(dir / "large.nc", file);
    const Runs r = both_ways(dir, {});
    EXPECT_EQ(r.sliced.exit_status, 1) << r.sliced.err;
    EXPECT_EQ(r.sliced.err,
              "kelmar-model: large.nc: ps: 1 missing, fill or unusable value (_FillValue, "
              "missing_value, outside valid_range, not a number, or a pressure not above 0), the "
              "first at ps(time=1, lat=394, lon=7)\n");
    EXPECT_EQ(r.sliced.err, r.whole.err);
    EXPECT_FALSE(std::filesystem::exists(dir / "sliced.nc"));
    EXPECT_TRUE(support::files_in(dir / "tmp").empty());
    EXPECT_TRUE(support::files_in(dir.path()) == std::set<std::string>({"large.nc", "tmp", "kept"}))
        << "a temporary output is left";
}

// A disk that fills while the result is written, with more records still
// to come than the pipe from kelmar holds: the full disk is the reason
// (exit 1), not kelmar's end on a pipe nobody reads any longer, and the
// run does not wait for a reader that will not come. On a grid in slices
// and on one run whole.
class ModelFullDisk : public ::testing::TestWithParam<LargeModel> {};

TEST_P(ModelFullDisk, UnderTheResultIsTheReason) {
    support::TempDir dir;
    companion_test::TinyFileSystem disk(dir / "disk");
    if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
    model_test::write_netcdf(dir / "large.nc", large_file(GetParam()));
    const auto run = model_test::kelmar_model(dir, {"--double", "large.nc", "disk/psl.nc"});
    EXPECT_EQ(run.exit_status, 1) << run.err;
    // The first line: the sanitizers' build adds its report of the
    // library's suppressed leaks after it.
    const std::string first_line = run.err.substr(0, run.err.find('\n'));
    EXPECT_TRUE(first_line.starts_with("kelmar-model: ")) << run.err;
    EXPECT_NE(first_line.find("disk/psl.nc"), std::string::npos) << run.err;
    EXPECT_TRUE(first_line.ends_with(": No space left on device")) << run.err;
    EXPECT_TRUE(support::files_in(dir / "disk").empty());
}

INSTANTIATE_TEST_SUITE_P(Grids, ModelFullDisk,
                         ::testing::Values(LargeModel{}, LargeModel{128, 64, 40}),
                         [](const ::testing::TestParamInfo<LargeModel>& info) {
                             return info.param.nlat == 64 ? "T42Whole" : "InSlices";
                         });

// Stopped by SIGTERM while the slices run: the private directory, its
// slices' directories and the output's temporary file are all removed.
TEST(ModelSlicedRun, AStoppedRunLeavesNoDirectory) {
    if (processors() < 2) GTEST_SKIP() << "one processor: the grid is not sliced here";
    support::TempDir dir;
    LargeModel m;
    m.times = 24;
    model_test::write_netcdf(dir / "large.nc", large_file(m));
    std::filesystem::create_directory(dir / "tmp");
    const pid_t run = ::fork();
    if (run == 0) {
        ::chdir(dir.path().c_str());
        ::setenv("TMPDIR", (dir / "tmp").c_str(), 1);
        support::exec_program(MODEL_BINARY, {"large.nc", "psl.nc"});
    }
    ASSERT_GT(run, 0);
    // Until a slice's kelmar has its temperature file.
    bool begun = false;
    for (int i = 0; i < 200000 && !begun; ++i) {
        for (const auto& e : std::filesystem::directory_iterator(dir / "tmp"))
            begun = begun || std::filesystem::exists(e.path() / "slice2" / "temp.d");
        if (!begun) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    ::kill(run, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(run, &status, 0), run);
    ASSERT_TRUE(begun) << "the run ended before its slices began";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    std::string left;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir / "tmp"))
        left += " " + e.path().lexically_relative(dir / "tmp").string();
    EXPECT_EQ(left, "");
    EXPECT_TRUE(support::files_in(dir.path()) == std::set<std::string>({"large.nc", "tmp"}));
}

}  // namespace
