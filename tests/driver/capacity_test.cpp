// The field capacity of the build (KELMAR_FIELD_POINTS, maxx): the program
// run end to end on a grid of exactly the capacity reduces it as on any
// other grid, and one point more ends the run where the record layer finds
// it too large, as at 18529 points in the default build.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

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
        return {{"GRID", 6, "LNSP", 1, points, 1, 0, density, job::smooth(n(), 11.3, 11.53, 3)},
                {"GRID", 12, "LNSP", 1, points, 1, 0, density, job::smooth(n(), 11.3, 11.53, 4)}};
    }
    std::vector<Field> phis() const {
        return {{"GRID", 0, "PHIS", 1, points, 1, 0, density, job::smooth(n(), 0.0, 30000.0, 9)}};
    }
};

class Capacity : public ::testing::TestWithParam<std::int64_t> {
protected:
    support::TempDir dir;

    support::RunResult run(const Grid& g) {
        job::write_dataset(dir / "t.d", g.temperature());
        job::write_dataset(dir / "lnsp.d", g.lnsp());
        job::write_dataset(dir / "phis.d", g.phis());
        support::write_file(dir / "card", job::card("0.0065", "0"));
        return job::run(dir, {"t.d", "lnsp.d", "phis.d", "pmsl.d", "card"});
    }

    static std::string head() {
        return "0** kelmar(t.d,lnsp.d,phis.d,pmsl.d,input=card)\n"
               " GAM= 0.650E-02 TEMP. LEVEL USED IS ILEV - 0 + 1/2\n";
    }
};

// Density 1 fills the record buffer word for word; density 2 fills the
// field array with fewer data words than values.
TEST_P(Capacity, AGridOfExactlyTheCapacityIsReduced) {
    const Grid g{maxx, GetParam()};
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
// (RECUP2 -1, the label printed).
TEST_P(Capacity, OnePointMoreEndsTheRunWhereTheRecordIsFoundTooLarge) {
    const Grid g{maxx + 1, GetParam()};
    const support::RunResult r = run(g);
    std::string stop;
    if (g.density == 1) {
        const int width = std::max<int>(6, static_cast<int>(std::to_string(maxx).size()));
        stop = "0GRID         0  PHIS     1" + io::format_int(maxx + 1, 6) + "     1     0     1" +
               "      BUFFER IS TOO SMALL" + io::format_int(maxx, width) + "\n" +
               job::status_line("RECGET", -1);
    } else {
        stop = " GRID         0  PHIS         1" + io::format_int(maxx + 1, 8) +
               "       1       0       2\n" + job::status_line("RECUP2", -1);
    }
    EXPECT_EQ(r.out, head() + stop);
    EXPECT_EQ(r.exit_status, 134);
    EXPECT_EQ(support::read_file(dir / "pmsl.d"), "");
}

INSTANTIATE_TEST_SUITE_P(Densities, Capacity, ::testing::Values(1, 2),
                         [](const auto& info) { return "density" + std::to_string(info.param); });

}  // namespace
