// The field capacity of a run: the build's (maxx, 18528 by default) or the
// one KELMAR_FIELD_POINTS sets in the environment. The program run end to
// end on a grid of exactly the capacity reduces it as on any other grid,
// and one point more ends the run where the record layer finds it too large,
// as at 18529 points in the default build; a setting that is not a capacity
// ends the run before any file is made.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>

#include "driver/job.h"
#include "driver/records.h"
#include "io/forms.h"

namespace {

using job::Field;

// A grid of `points` points as one row, two steps on two levels, every
// record at `density`.
struct Grid {
    std::int64_t points;
    std::int64_t density;

    std::size_t n() const { return static_cast<std::size_t>(points); }
    std::vector<Field> temperature() const {
        std::vector<Field> t;
        for (std::int64_t step : {6, 12})
            for (std::int64_t level : {500, 995})
                t.push_back({"GRID", step, "TEMP", level, points, 1, 0, density,
                             job::smooth(n(), 220.0, 300.0, int(step + level))});
        return t;
    }
    std::vector<Field> lnsp() const {
        return {{"GRID", 6, "LNSP", 1, points, 1, 0, density, job::lnsp_under(heights(), 3)},
                {"GRID", 12, "LNSP", 1, points, 1, 0, density, job::lnsp_under(heights(), 4)}};
    }
    std::vector<Field> phis() const {
        return {{"GRID", 0, "PHIS", 1, points, 1, 0, density, heights()}};
    }
    std::vector<double> heights() const { return job::smooth(n(), 0.0, 20000.0, 9); }
};

// The capacity a run is given in its environment: none (the build's), one
// beyond the default build's, and one below the build's in a build for
// large grids (the setting, not the build, is then the capacity).
constexpr std::int64_t no_setting = 0;
constexpr std::int64_t larger_setting = 40000;

// Each case: the packing density of the records and the setting.
class Capacity : public ::testing::TestWithParam<std::tuple<std::int64_t, std::int64_t>> {
protected:
    support::TempDir dir;

    static std::int64_t density() { return std::get<0>(GetParam()); }
    static std::int64_t setting() { return std::get<1>(GetParam()); }
    static std::int64_t capacity() { return setting() == no_setting ? maxx : setting(); }

    support::RunResult run(const Grid& g) {
        job::write_dataset(dir / "t.d", g.temperature());
        job::write_dataset(dir / "lnsp.d", g.lnsp());
        job::write_dataset(dir / "phis.d", g.phis());
        support::write_file(dir / "card", job::card("0.0065", "0"));
        const std::vector<std::string> args = {"t.d", "lnsp.d", "phis.d", "pmsl.d", "card"};
        if (setting() == no_setting) return job::run(dir, args);
        return job::run_with_field_points(dir, args, std::to_string(setting()));
    }

    static std::string head() {
        return "0** kelmar(t.d,lnsp.d,phis.d,pmsl.d,input=card)\n"
               " GAM= 0.650E-02 TEMP. LEVEL USED IS ILEV - 0 + 1/2\n";
    }
};

// Density 1 fills the record buffer word for word; density 2 fills the
// field array with fewer data words than values.
TEST_P(Capacity, AGridOfExactlyTheCapacityIsReduced) {
    const Grid g{capacity(), density()};
    const support::RunResult r = run(g);

    const std::vector<Field> expected = job::expected_results(dir, 995, 0.0065, 0.995);
    ASSERT_EQ(expected.size(), 2u);
    ASSERT_EQ(expected[0].values.size(), g.n());

    EXPECT_EQ(r.out, head() + job::label_line(g.temperature()[1]) + job::label_line(g.lnsp()[0]) +
                         job::label_line(expected[0]) + "0    2 FIELDS SAVED\n" +
                         job::status_line("KELMAR", 0));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(support::read_file(dir / "pmsl.d") == support::read_file(dir / "expected.d"))
        << "the result file differs from the library's writing of the expected fields";
}

// One point more: at density 1 the geopotential's data record is larger
// than the record buffer (RECGET -1, naming the capacity); at density 2 its
// data record fits the buffer but its values do not fit the field
// (RECUP2 -1, the label printed). Standard error names the setting that
// would hold the grid.
TEST_P(Capacity, OnePointMoreEndsTheRunWhereTheRecordIsFoundTooLarge) {
    const std::int64_t n = capacity();
    const Grid g{n + 1, density()};
    const support::RunResult r = run(g);
    std::string stop, why;
    if (g.density == 1) {
        const int width = std::max<int>(6, static_cast<int>(std::to_string(n).size()));
        stop = "0GRID         0  PHIS     1" + io::format_int(n + 1, 6) + "     1     0     1" +
               "      BUFFER IS TOO SMALL" + io::format_int(n, width) + "\n" +
               job::status_line("RECGET", -1);
        why = "RECGET: a record of " + std::to_string(n + 1) +
              " data words does not fit the buffer of " + std::to_string(n) + "; ";
    } else {
        stop = " GRID         0  PHIS         1" + io::format_int(n + 1, 8) +
               "       1       0       2\n" + job::status_line("RECUP2", -1);
        why = "RECUP2: a record of " + std::to_string(n + 1) + " values in " +
              std::to_string((n + 1 + 1) / 2 + 2) + " data words does not fit a field of " +
              std::to_string(n) + " values and a buffer of " + std::to_string(n) + " data words; ";
    }
    EXPECT_EQ(r.out, head() + stop);
    EXPECT_EQ(r.exit_status, 134);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
              why + "KELMAR_FIELD_POINTS=" + std::to_string(n + 1) +
                  " or more (at most 16777216) " + "in the environment holds it\n");
    EXPECT_EQ(support::read_file(dir / "pmsl.d"), "");
}

INSTANTIATE_TEST_SUITE_P(DensitiesAndSettings, Capacity,
                         ::testing::Combine(::testing::Values(1, 2),
                                            ::testing::Values(no_setting, larger_setting)),
                         [](const auto& info) {
                             const std::int64_t setting = std::get<1>(info.param);
                             return "density" + std::to_string(std::get<0>(info.param)) +
                                    (setting == no_setting ? std::string("_build")
                                                           : "_setting" + std::to_string(setting));
                         });

// A setting that is not a whole number of values from 8192 to 16777216
// ends the run with status 2 and one line naming the variable, before any
// file is connected: the result is not made and the report not begun.
TEST(CapacitySetting, AValueThatIsNotACapacityEndsTheRunBeforeAnyFileIsMade) {
    for (const std::string value : {"", "abc", "18528x", "1e5", "-20000", "+20000", "8191",
                                    "16777217", "99999999999999999999", "20 000"}) {
        SCOPED_TRACE("KELMAR_FIELD_POINTS=\"" + value + "\"");
        support::TempDir dir;
        job::write_one_step_inputs(dir.path());
        support::write_file(dir / "card", job::card("0.0065", "0"));
        const auto before = support::files_in(dir.path());
        const support::RunResult r = job::run_with_field_points(
            dir, {"t.d", "lnsp.d", "phis.d", "pmsl.d", "card", "output=report"}, value);
        EXPECT_EQ(r.exit_status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err,
                  "kelmar: KELMAR_FIELD_POINTS is \"" + value +
                      "\": give a whole number of values from 8192 to 16777216 (1048576 holds a "
                      "1440 x 721 grid), or leave it unset for the build's " +
                      std::to_string(maxx) + "\n");
        EXPECT_EQ(support::files_in(dir.path()), before);
    }
}

// The bounds and a value written with blanks and leading zeros are taken.
TEST(CapacitySetting, TheBoundsOfTheRangeAreTaken) {
    for (const std::string value : {"8192", " 016777216 "}) {
        SCOPED_TRACE(value);
        support::TempDir dir;
        job::write_one_step_inputs(dir.path());
        support::write_file(dir / "card", job::card("0.0065", "0"));
        const support::RunResult r =
            job::run_with_field_points(dir, {"t.d", "lnsp.d", "phis.d", "pmsl.d", "card"}, value);
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find("0    1 FIELDS SAVED\n"), std::string::npos) << r.out;
    }
}

}  // namespace
