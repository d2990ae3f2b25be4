// dsgen: its files read back with the toolkit's own field reader hold the
// grid, steps, levels and density asked for, with plausible values; bad
// options are refused with a message and nothing is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "driver/records.h"
#include "packing/packing.h"
#include "tools/companions.h"

using toolkit::lvdcode;

namespace {

using companions::Field;

// Divides a geopotential to give a height in metres.
constexpr double grav = 9.80616;

// A command line and what its files must then hold. The steps are the labels expected in the
// files, not the number given to --steps, and the file names default to dsgen's own.
struct Request {
    std::vector<std::string> args;
    std::int64_t nlon, nlat;
    std::vector<std::int64_t> steps, levels;
    std::int64_t density;
    std::string temp = "temp.d", lnsp = "lnsp.d", phis = "phis.d";
};

// The command line of a case: "dsgen --grid 4x2 --steps 3".
std::string command_of(const std::vector<std::string>& args) {
    std::string text = "dsgen";
    for (const std::string& a : args) text += " " + a;
    // A list of a hundred level codes is named by its start.
    constexpr std::size_t shown = 72;
    // Cuts after 72 characters, so a shorter command is shown whole and only a cut one ends in
    // dots.
    return text.size() > shown ? text.substr(0, shown) + "..." : text;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Request;
// otherwise a failure would print the parameter as raw bytes.
void PrintTo(const Request& q, std::ostream* os) { *os << command_of(q.args); }

// Labels count up in sixes, so --steps 3 expects 6, 12 and 18. Between them the cases cover both
// ways of giving a value ("--grid 16x8" and "--grid=193x96"), a capital X, all five densities, and
// levels out of order, which must be written in the order given.
std::vector<Request> requests() {
    return {
        {{}, 128, 64, {6, 12, 18, 24}, {100, 250, 500, 850, 995}, 2},
        {{"--grid", "16x8", "--steps", "3", "--levels", "200,700,990", "--density", "4", "--temp",
          "t.d", "--lnsp=l.d", "--phis", "p.d"},
         16,
         8,
         {6, 12, 18},
         {200, 700, 990},
         4,
         "t.d",
         "l.d",
         "p.d"},
        {{"--grid=193x96", "--steps=1", "--levels=995", "--density=0"}, 193, 96, {6}, {995}, 0},
        {{"--grid", "7X5", "--steps", "2", "--levels", "990,-35,500", "--density", "1"},
         7,
         5,
         {6, 12},
         {990, -35, 500},
         1},
        {{"--grid", "12x6", "--density", "3"},
         12,
         6,
         {6, 12, 18, 24},
         {100, 250, 500, 850, 995},
         3},
        // Exactly kelmar's capacity, as one long row.
        {{"--grid", std::to_string(maxx) + "x1", "--steps=1", "--levels=995"},
         maxx,
         1,
         {6},
         {995},
         2},
    };
}

// The sigma of a level code, as kelmar takes it.
double sigma(std::int64_t code) {
    // Codes are decoded before they are compared, since a code such as -35 cannot itself be a
    // sigma. The division by 1000 brings lvdcode's result to the scale of sigma.
    double value = 0.0;
    lvdcode(std::span(&value, 1), std::span(&code, 1), 1);
    return value / 1000.0;
}

// Checks the order of entries as well as their labels: all levels of one step come before the next
// step. With five levels, entry 7 is step index 7 / 5 = 1 and level index 7 % 5 = 2, so by default
// step 12 at level 500.
void expect_labels(const std::vector<Field>& fields, const Request& q, const std::string& name,
                   const std::vector<std::int64_t>& steps,
                   const std::vector<std::int64_t>& levels) {
    // The size must match before the loop indexes steps and levels. A failed ASSERT leaves only
    // this helper, so the caller has to look for the failure itself.
    ASSERT_EQ(fields.size(), steps.size() * levels.size()) << name;
    for (std::size_t k = 0; k < fields.size(); ++k) {
        const Field& f = fields[k];
        EXPECT_EQ(f.kind, "GRID");
        EXPECT_EQ(f.name, name);
        EXPECT_EQ(f.nstep, steps[k / levels.size()]) << name << " entry " << k;
        EXPECT_EQ(f.level, levels[k % levels.size()]) << name << " entry " << k;
        EXPECT_EQ(f.dim1, q.nlon);
        EXPECT_EQ(f.dim2, q.nlat);
        EXPECT_EQ(f.aux, 0);
        EXPECT_EQ(f.npack, q.density);
    }
}

class DsgenOutput : public ::testing::TestWithParam<Request> {};

// Labels and entry counts are settled first, because the value checks below index the three files
// by step, level and point on the strength of them.
TEST_P(DsgenOutput, ReadsBackAsAsked) {
    const Request& q = GetParam();
    support::TempDir dir;
    const support::RunResult r = companions::dsgen(dir, q.args);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    const std::vector<Field> phis = companions::read_fields(dir / q.phis);
    const std::vector<Field> temp = companions::read_fields(dir / q.temp);
    const std::vector<Field> lnsp = companions::read_fields(dir / q.lnsp);
    expect_labels(phis, q, "PHIS", {0}, {1});
    expect_labels(temp, q, "TEMP", q.steps, q.levels);
    expect_labels(lnsp, q, "LNSP", q.steps, {1});
    // Stops here if a helper found a wrong count or label; going on could index past the end of a
    // field list.
    if (HasFailure()) return;

    // Mountains up to about 5000 m on a flat sea level.
    const auto [lowest, highest] =
        std::minmax_element(phis[0].values.begin(), phis[0].values.end());
    EXPECT_GE(*lowest, 0.0);
    // The bound is 49030.8 m2/s2 with a tenth of a percent added, so a value that reads back
    // slightly above the peak still passes.
    EXPECT_LE(*highest, grav * 5000.0 * 1.001);

    // The temperature falls with height at every point; the surface
    // pressure is near 101325 Pa at sea level and lower over mountains.
    std::vector<std::size_t> by_height(q.levels.size());
    for (std::size_t l = 0; l < by_height.size(); ++l) by_height[l] = l;
    // Sorts level indices rather than levels, smallest sigma and so highest level first, because
    // the fields stay in the order requested.
    std::sort(by_height.begin(), by_height.end(), [&](std::size_t a, std::size_t b) {
        return sigma(q.levels[a]) < sigma(q.levels[b]);
    });
    for (std::size_t s = 0; s < q.steps.size(); ++s) {
        for (std::size_t i = 0; i < phis[0].values.size(); ++i) {
            // Starts at 1 to compare each level with the one just above it; a request with one
            // level has nothing to compare.
            for (std::size_t l = 1; l < by_height.size(); ++l) {
                // Fields lie step by step, so with five levels, step index 2 and level index 3 are
                // entry 2 * 5 + 3 = 13. The comparison is strict: two levels that pack to the same
                // temperature fail.
                const double above = temp[s * q.levels.size() + by_height[l - 1]].values[i];
                const double below = temp[s * q.levels.size() + by_height[l]].values[i];
                ASSERT_LT(above, below) << "step " << s << " point " << i;
            }
            // The file holds the natural logarithm of the pressure in Pa.
            const double ps = std::exp(lnsp[s].values[i]);
            const double h = phis[0].values[i] / grav;
            // Points less than a metre high count as sea level.
            if (h < 1.0) {
                ASSERT_GT(ps, 98500.0) << "step " << s << " point " << i;
                ASSERT_LT(ps, 104000.0) << "step " << s << " point " << i;
            }
            // The sea-level range carried up along the lapse rate 0.0065 K/m
            // from sea-level temperatures of 250 to 310 K.
            ASSERT_LT(ps, 104000.0 * std::pow(1.0 - 0.0065 * h / 310.0, 5.2559)) << i;
            // Pressure falls faster with height in a colder column, so 250 K gives the floor and
            // 310 K the ceiling. At 2000 m they are about 74400 and 83000 Pa.
            ASSERT_GT(ps, 98500.0 * std::pow(1.0 - 0.0065 * h / 250.0, 5.2559)) << i;
        }
    }
}

// The number in a test's name is the position in requests(), so a case put in the middle renames
// those after it.
INSTANTIATE_TEST_SUITE_P(Options, DsgenOutput, ::testing::ValuesIn(requests()),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// The message is a part of the expected error text, looked for anywhere in it.
struct Refusal {
    std::vector<std::string> args;
    std::string message;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << command_of(r.args); }

// Multiples of nine keep the codes distinct and small: 101 of them run from 9 to 909, so the list
// is refused for its length and not for a repeated code. For n = 3 the list is "9,18,27".
std::vector<std::string> many_levels(int n) {
    std::string codes;
    for (int i = 1; i <= n; ++i) codes += (i > 1 ? "," : "") + std::to_string(i * 9);
    return {"--levels", codes};
}

// A grid of rows x columns, as --grid takes it.
std::string grid(std::int64_t nlon, std::int64_t nlat) {
    return std::to_string(nlon) + "x" + std::to_string(nlat);
}

// The refusal of a grid of `points` points beyond kelmar's capacity.
std::string too_many(const std::string& text, std::int64_t points) {
    // Stops just before the number that would hold the grid; the environment test below compares a
    // whole message of this kind.
    return "grid \"" + text + "\" has " + std::to_string(points) +
           " points; kelmar holds at most " + std::to_string(maxx) +
           " values in a field (KELMAR_FIELD_POINTS=" + std::to_string(maxx) +
           ", the build's setting); KELMAR_FIELD_POINTS=";
}

std::vector<Refusal> refusals() {
    // One point beyond the capacity along one row, and a grid of 64 rows
    // whose sides are small but whose product is beyond it.
    const std::int64_t row = maxx / 64 + 1;
    // The grid of ten-digit sides has about 1e20 points, more than 64 bits hold, so its message
    // gives no count. Several cases lean on the file "blocker" that the test makes first:
    // /proc/self/cwd is Linux's link to the working directory, so both names reach that one file,
    // and "blocker/sub" cannot be made because blocker is no directory.
    return {
        {{"--grid", grid(maxx + 1, 1)}, too_many(grid(maxx + 1, 1), maxx + 1)},
        {{"--grid", grid(row, 64)}, too_many(grid(row, 64), row * 64)},
        {{"--grid", "9999999999x9999999999"},
         "has too many points; kelmar holds at most " + std::to_string(maxx) + " "},
        {{"--grid", "128"}, "bad grid \"128\": give it as NLONxNLAT"},
        {{"--grid", "0x64"}, "bad grid \"0x64\""},
        {{"--grid", "12ax4"}, "bad grid \"12ax4\""},
        {{"--grid", "-4x-4"}, "bad grid \"-4x-4\""},
        {{"--grid"}, "option --grid needs a value"},
        {{"--steps", "0"}, "bad number of steps \"0\": give a whole number from 1 to 1000"},
        {{"--steps", "1001"}, "bad number of steps \"1001\""},
        {{"--steps", "four"}, "bad number of steps \"four\""},
        {{"--levels", "100,,995"}, "bad level code \"\" in --levels"},
        {{"--levels", "850 995"}, "bad level code \"850 995\" in --levels"},
        {{"--levels", "1200"}, "level code 1200 is not a sigma level"},
        {{"--levels", "0"}, "level code 0 is not a sigma level"},
        {{"--levels", "500,850,500"}, "level code 500 is given twice in --levels"},
        {many_levels(101), "101 levels in --levels: kelmar takes at most 100"},
        {{"--density", "5"}, "bad packing density \"5\": give 0, 1, 2, 3 or 4"},
        {{"--density", "-1"}, "bad packing density \"-1\""},
        {{"--temp", ""}, "option --temp needs a non-empty file name"},
        {{"--temp", "x.d", "--phis", "./x.d"}, "the three files need three different names"},
        {{"--temp", "blocker", "--phis", "/proc/self/cwd/blocker"},
         "blocker and /proc/self/cwd/blocker are one file: the three files need three different files"},
        {{"--frobnicate"}, "unknown option \"--frobnicate\"; dsgen --help lists the options"},
        {{"extra.d"}, "unexpected argument \"extra.d\"; dsgen --help lists the options"},
        {{"--dir", "blocker/sub"}, "cannot make the directory blocker/sub: Not a directory"},
    };
}

class DsgenRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(DsgenRefusal, NamesTheBadValueAndWritesNothing) {
    const Refusal& c = GetParam();
    support::TempDir dir;
    // Must exist before the run, or the cases that name it would not meet the refusals they
    // expect.
    support::write_file(dir / "blocker", "");
    const support::RunResult r = companions::dsgen(dir, c.args);
    EXPECT_EQ(r.exit_status, 2);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // text begins with the program's name.
    EXPECT_EQ(r.err.rfind("dsgen: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // The first newline must also be the last character, which rules out a second line and a
    // missing line end.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(dir / "temp.d"));
}

INSTANTIATE_TEST_SUITE_P(Options, DsgenRefusal, ::testing::ValuesIn(refusals()),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// KELMAR_FIELD_POINTS in the environment is the capacity dsgen writes for:
// a grid of exactly the setting is written, one point more refused with the
// setting's number, and a setting that is not a capacity refused before
// anything is made.
TEST(Dsgen, TakesTheCapacityFromTheEnvironment) {
    // Here the whole error text is compared. The last case asks for only eight points, which 8191
    // values would hold, so it is the setting itself that is refused.
    const struct {
        std::string setting, grid;
        int status;
        std::string message;
    } cases[] = {
        {"40000", "40000x1", 0, ""},
        {"40000", "40001x1", 2,
         "dsgen: grid \"40001x1\" has 40001 points; kelmar holds at most 40000 values in a field "
         "(KELMAR_FIELD_POINTS=40000 in the environment); KELMAR_FIELD_POINTS=40001 or more (at most "
         "16777216) in the environment holds it\n"},
        {"8191", "4x2", 2,
         "dsgen: KELMAR_FIELD_POINTS is \"8191\": give a whole number of values from 8192 to "
         "16777216 (1048576 holds a 1440 x 721 grid), or leave it unset for the build's " +
             std::to_string(maxx) + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting + " " + c.grid);
        // A new directory for each case, so the temp.d of the accepted grid cannot be taken for
        // output of a refused one.
        support::TempDir dir;
        const support::RunResult r = support::run_program_in_env(
            DSGEN_BINARY, {"--grid", c.grid, "--steps", "1", "--levels", "995"}, dir.path(),
            {{"KELMAR_FIELD_POINTS", c.setting}});
        EXPECT_EQ(r.exit_status, c.status);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(std::filesystem::exists(dir / "temp.d"), c.status == 0);
    }
}

TEST(Dsgen, HelpListsTheOptions) {
    support::TempDir dir;
    const support::RunResult r = companions::dsgen(dir, {"--help"});
    EXPECT_EQ(r.exit_status, 0);
    for (const char* option : {"usage: dsgen", "--grid", "--steps", "--levels", "--density",
                               "--dir", "--temp", "--lnsp", "--phis", "--help"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    // The help must show the capacity of this build, not a fixed number.
    EXPECT_NE(r.out.find(std::to_string(maxx) + " points in all"), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(dir / "temp.d"));
}

// The directory "out" does not exist beforehand, so dsgen has to make it. Two steps of two levels
// give 4 temperature fields, surface pressure has one for each step, and the single geopotential
// field is reported as "1 FIELD" without the S.
TEST(Dsgen, ReportsWhatItWrote) {
    support::TempDir dir;
    const support::RunResult r = companions::dsgen(
        dir, {"--grid", "8x4", "--steps", "2", "--levels", "500,995", "--dir", "out"});
    EXPECT_EQ(r.out,
              " DSGEN: GRID 8 X 4, 2 STEPS, 2 LEVELS, PACKING DENSITY 2\n"
              " out/temp.d: 4 FIELDS \"TEMP\"\n"
              " out/lnsp.d: 2 FIELDS \"LNSP\"\n"
              " out/phis.d: 1 FIELD \"PHIS\"\n");
    EXPECT_EQ(r.exit_status, 0);
}

}  // namespace
