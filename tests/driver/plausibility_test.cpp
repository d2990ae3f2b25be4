// The plausibility warnings, end to end: each kind fires on its case with
// its exact line on standard error, once per run, while the report, the
// result file and the exit status stay those of the same run without it;
// inputs at the edges of the plausible ranges draw no warning.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "driver/card.h"
#include "driver/job.h"

namespace {

using job::Field;

// Three steps of a 16 x 8 grid on four levels, every record at density 1 so
// that the values the tests place are read back exactly.
struct Inputs {
    // In ascending order, and the cards below count up from the last one: 0 picks 995, 2 picks
    // 500, 3 picks 100. The test takes sigma as level / 1000.
    std::vector<std::int64_t> levels = {100, 500, 850, 995};
    std::vector<Field> temp, lnsp, phis;

    Inputs() {
        for (std::int64_t s = 1; s <= 3; ++s) {
            for (std::size_t l = 0; l < levels.size(); ++l)
                temp.push_back(
                    {"GRID", 6 * s, "TEMP", levels[l], 16, 8, 0, 1,
                     job::smooth(128, 210.0 + 10.0 * l, 250.0 + 10.0 * l, int(4 * s + l))});
            lnsp.push_back(
                {"GRID", 6 * s, "LNSP", 1, 16, 8, 0, 1, job::lnsp_under(heights(), int(s))});
        }
        phis.push_back({"GRID", 0, "PHIS", 1, 16, 8, 0, 1, heights()});
    }
    // Up to about 1000 m: the surface pressures stay above 85 000 Pa, so a
    // lapse rate far off (the sea-level pressure then near the surface
    // pressure) draws only its own warning.
    static std::vector<double> heights() { return job::smooth(128, 0.0, 9800.0, 9); }
    Field& temperature(std::size_t step, std::int64_t level) {
        for (Field& f : temp)
            if (f.nstep == static_cast<std::int64_t>(6 * (step + 1)) && f.level == level) return f;
        throw std::logic_error("no such temperature");
    }
};

struct Case {
    const char* what;
    std::string card;  // the whole card line
    std::function<void(Inputs&)> change;
    std::int64_t level;   // the level the card chooses
    std::string warning;  // the line on standard error, "" for none
};

// Found by GoogleTest through argument-dependent lookup, so a failure shows the case's
// description.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

const std::string prefix = "*** WARNING *** KELMAR: ";

std::vector<Case> cases() {
    const double hpa = std::log(1013.25);
    return {
        {"a card typo: PMSL 0.0065 0 in free format reads GAM 50", "PMSL 0.0065 0", nullptr, 995,
         prefix + "THE LAPSE RATE GAM = 0.500E+02 K/M LIES OUTSIDE -0.01 TO 0.02 K/M"},
        {"a negative lapse rate beyond -0.01", job::card("-0.02", "0"), nullptr, 995,
         prefix + "THE LAPSE RATE GAM = -0.200E-01 K/M LIES OUTSIDE -0.01 TO 0.02 K/M"},
        {"a free-format card in columns 1-10 reads GAM 0", "0.0065 0", nullptr, 995,
         prefix +
             "THE CARD'S FIELDS GAM (COLUMNS 11-20) AND NLVLUP (COLUMNS 21-25) ARE BLANK, BUT "
             "COLUMNS 1-10 HOLD NUMBERS: \"0.0065 0\"; THE CARD IS READ AS GAM = 0 AND NLVLUP = 0"},
        {"a level high in the model", job::card("0.0065", "3"), nullptr, 100,
         prefix + "THE CHOSEN LEVEL 100 HAS SIGMA 0.100E+00, OUTSIDE (0.5, 1]"},
        {"sigma 0.5 exactly", job::card("0.0065", "2"), nullptr, 500,
         prefix + "THE CHOSEN LEVEL 500 HAS SIGMA 0.500E+00, OUTSIDE (0.5, 1]"},
        {"a level below the ground", job::card("0.0065", "0"),
         [](Inputs& in) {
             for (Field& f : in.temp)
                 if (f.level == 995) f.level = 1100;
         },
         1100, prefix + "THE CHOSEN LEVEL 1100 HAS SIGMA 0.110E+01, OUTSIDE (0.5, 1]"},
        {"fill values in the temperature of the second and third steps", job::card("0.0065", "0"),
         [](Inputs& in) {
             Field& t = in.temperature(1, 995);
             t.values[4] = t.values[9] = t.values[127] = 1.0e20;
             in.temperature(2, 995).values[0] = 1.0e20;
             in.temperature(0, 100).values[0] = 1.0e20;  // not the chosen level
         },
         995,
         prefix + "STEP 12, LEVEL 995: 3 OF 128 TEMPERATURES LIE OUTSIDE 150 TO 350 K; THE FIRST, "
                  "AT POINT 5, IS 0.100E+21 K"},
        {"a temperature in degrees Celsius", job::card("0.0065", "0"),
         [](Inputs& in) { in.temperature(0, 995).values[77] = 14.5; }, 995,
         prefix + "STEP 6, LEVEL 995: 1 OF 128 TEMPERATURES LIE OUTSIDE 150 TO 350 K; THE FIRST, "
                  "AT POINT 78, IS 0.145E+02 K"},
        {"the log of a surface pressure in hPa", job::card("0.0065", "0"),
         [hpa](Inputs& in) {
             for (Field& f : in.lnsp) std::fill(f.values.begin(), f.values.end(), hpa);
         },
         995,
         prefix +
             "STEP 6: 128 OF 128 SURFACE PRESSURES EXP(LNSP) LIE OUTSIDE 30000 TO 120000 PA; "
             "THE FIRST, AT POINT 1, IS 0.101E+04 PA\n" +
             prefix +
             "STEP 6: 128 OF 128 SEA-LEVEL PRESSURES LIE OUTSIDE 85000 TO 110000 PA (THE STEP'S "
             "RANGE IS 0.101E+04 TO 0.115E+04 PA); THE FIRST, AT POINT 1, IS 0.111E+04 PA"},
        {"another field in two points of one later step", job::card("0.0065", "0"),
         [](Inputs& in) {
             in.lnsp[2].values[50] = 13.0;
             in.lnsp[2].values[60] = 1.0;
         },
         995,
         prefix +
             "STEP 18: 2 OF 128 SURFACE PRESSURES EXP(LNSP) LIE OUTSIDE 30000 TO 120000 PA; "
             "THE FIRST, AT POINT 51, IS 0.442E+06 PA\n" +
             prefix +
             "STEP 18: 2 OF 128 SEA-LEVEL PRESSURES LIE OUTSIDE 85000 TO 110000 PA (THE STEP'S "
             "RANGE IS 0.286E+01 TO 0.479E+06 PA); THE FIRST, AT POINT 51, IS 0.479E+06 PA"},
        // Mountains of up to 3000 m under surface pressures that fit them,
        // their orography in m given as the geopotential: the sea-level
        // pressures stay near the surface pressures.
        {"orography in m as the geopotential", job::card("0.0065", "0"),
         [](Inputs& in) {
             const std::vector<double> geopotential = job::smooth(128, 0.0, 29420.0, 9);
             for (std::size_t s = 0; s < in.lnsp.size(); ++s)
                 in.lnsp[s].values = job::lnsp_under(geopotential, int(s + 1));
             for (std::size_t i = 0; i < 128; ++i) in.phis[0].values[i] = geopotential[i] / 9.80616;
         },
         995,
         prefix +
             "STEP 6: 71 OF 128 SEA-LEVEL PRESSURES LIE OUTSIDE 85000 TO 110000 PA (THE STEP'S RANGE IS "
             "0.705E+05 TO 0.101E+06 PA); THE FIRST, AT POINT 1, IS 0.794E+05 PA; PHIS LOOKS LIKE HEIGHTS "
             "IN M, NOT A GEOPOTENTIAL IN M2/S2: ITS LARGEST VALUE OVER LAND IS 0.297E+04"},
        // A few points of a deep low or a high plateau beyond the range:
        // at most 1 % of a step's points draw nothing.
        {"one point of 128 beyond the sea-level pressures' range", job::card("0.0065", "0"),
         [](Inputs& in) {
             in.lnsp[1].values[7] = std::log(80000.0) - in.phis[0].values[7] / (287.04 * 255.0);
         },
         995, ""},
        // The edges of the plausible ranges draw nothing. The surface
        // pressures at the edges are in two steps: one point of 128 with its
        // sea-level pressure outside 85 000 .. 110 000 Pa is within the 1 %
        // a step may have.
        {"the plausible edges", job::card("0.02", "0"),
         [](Inputs& in) {
             for (Field& f : in.temp)
                 if (f.level == 995) f.level = 1000;
             Field& t = in.temperature(0, 1000);
             t.values[0] = 150.0;
             t.values[1] = 350.0;
             in.lnsp[0].values[0] = std::log(30001.0);
             in.lnsp[1].values[1] = std::log(119999.0);
         },
         1000, ""},
        {"the other edge of the lapse rate", job::card("-0.01", "0"), nullptr, 995, ""},
        {"a comment in columns 1-10 over blank fields", "PMSL", nullptr, 995, ""},
    };
}

class Plausibility : public ::testing::TestWithParam<Case> {};

TEST_P(Plausibility, WarnsOnceOnStandardErrorAndChangesNothingElse) {
    const Case& c = GetParam();
    support::TempDir dir;
    Inputs in;
    if (c.change) c.change(in);
    job::write_dataset(dir / "t.d", in.temp);
    job::write_dataset(dir / "lnsp.d", in.lnsp);
    job::write_dataset(dir / "phis.d", in.phis);
    support::write_file(dir / "card", c.card + "\n");
    const support::RunResult r = job::run(dir, {"t.d", "lnsp.d", "phis.d", "pmsl.d", "card"});

    // Compares the whole of standard error, so a repeated warning or any other message fails too.
    EXPECT_EQ(r.err, c.warning.empty() ? "" : c.warning + "\n");

    // The report and the result of the same run without any check.
    double gam = 0.0;
    std::int64_t nlvlup = 0;
    std::string field, text;
    // Takes the values from the card as the reader understands it, so a mistyped card is checked
    // against the GAM it really yields, such as 50.
    ASSERT_TRUE(read_card(c.card, gam, nlvlup, field, text));
    const double siglow = static_cast<double>(c.level) / 1000.0;
    const std::vector<Field> results = job::expected_results(dir, c.level, gam, siglow);
    ASSERT_EQ(results.size(), 3u);
    Field first_temp;
    // Steps are in ascending order, so the first match is the chosen level's record of step 6, the
    // one whose label the report shows.
    for (const Field& f : in.temp)
        if (f.level == c.level) {
            first_temp = f;
            break;
        }
    // The full report is compared, so a warning that strayed onto standard output would fail here.
    EXPECT_EQ(r.out, "0** kelmar(t.d,lnsp.d,phis.d,pmsl.d,input=card)\n" +
                         parameter_echo(gam, nlvlup) + "\n" + job::label_line(first_temp) +
                         job::label_line(in.lnsp[0]) + job::label_line(results[0]) +
                         "0    3 FIELDS SAVED\n" + job::status_line("KELMAR", 0));
    EXPECT_EQ(r.exit_status, 0);
    // Compared inside EXPECT_TRUE so that a mismatch prints the message below and not the contents
    // of both files.
    EXPECT_TRUE(support::read_file(dir / "pmsl.d") == support::read_file(dir / "expected.d"))
        << "the result file differs from the library's writing of the expected fields";
}

// Test names may hold only letters, digits and underscores, which rules out the descriptions; the
// index, from 0, keeps them unique.
INSTANTIATE_TEST_SUITE_P(Cases, Plausibility, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// Surface pressures in Pa given as LNSP (a conversion that labels the
// pressure itself LNSP): the sea-level pressures overflow, and before the
// run ends on it (code -9) the warnings say what the numbers point at.
TEST(PlausibilityOfResults, APressureGivenAsItsLogIsNamedBeforeTheRunEndsOnIt) {
    support::TempDir dir;
    Inputs in;
    for (Field& f : in.lnsp)
        for (double& v : f.values) v = std::exp(v);
    job::write_dataset(dir / "t.d", in.temp);
    job::write_dataset(dir / "lnsp.d", in.lnsp);
    job::write_dataset(dir / "phis.d", in.phis);
    support::write_file(dir / "card", job::card("0.0065", "0"));
    const support::RunResult r = job::run(dir, {"t.d", "lnsp.d", "phis.d", "pmsl.d", "card"});
    EXPECT_EQ(r.exit_status, 134);
    EXPECT_TRUE(r.out.ends_with(job::status_line("KELMAR", -9))) << r.out;
    const std::string pmsl_line =
        prefix +
        "STEP 6: 128 OF 128 SEA-LEVEL PRESSURES LIE OUTSIDE 85000 TO 110000 PA "
        "(THE STEP'S RANGE IS Infinity TO Infinity PA); THE FIRST, AT POINT 1, "
        "IS Infinity PA; LNSP LOOKS LIKE A PRESSURE, NOT ITS LOGARITHM: 128 "
        "VALUES ARE ABOVE 20, THE FIRST, AT POINT 1, IS ";
    EXPECT_NE(r.err.find("\n" + pmsl_line), std::string::npos) << r.err;
    EXPECT_EQ(support::read_file(dir / "pmsl.d"), "");
}

}  // namespace
