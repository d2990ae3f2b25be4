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

    // Lays the temperatures out step by step, and by level within a step. The bounds passed in
    // stay plausible, so an unchanged input draws no field warning: temperatures reach from 210 to
    // 280 K, and exp(11.3) to exp(11.53) is about 80800 to 101700 Pa.
    Inputs() {
        for (std::int64_t s = 1; s <= 3; ++s) {
            for (std::size_t l = 0; l < levels.size(); ++l)
                temp.push_back({"GRID", 6 * s, "TEMP", levels[l], 16, 8, 0, 1,
                                job::smooth(128, 210.0 + 10.0 * l, 250.0 + 10.0 * l, int(4 * s + l))});
            lnsp.push_back({"GRID", 6 * s, "LNSP", 1, 16, 8, 0, 1, job::smooth(128, 11.3, 11.53, int(s))});
        }
        // A single record at step 0 serves all three steps.
        phis.push_back({"GRID", 0, "PHIS", 1, 16, 8, 0, 1, job::smooth(128, 0.0, 30000.0, 9)});
    }
    // Counts steps from 0, so step 1 is the record with nstep 12. The reference points into temp,
    // so writing through it changes the dataset the run will read. A level that a case has renamed
    // must be asked for by its new number, or this throws.
    Field& temperature(std::size_t step, std::int64_t level) {
        for (Field& f : temp)
            if (f.nstep == static_cast<std::int64_t>(6 * (step + 1)) && f.level == level) return f;
        throw std::logic_error("no such temperature");
    }
};

struct Case {
    const char* what;
    std::string card;  // the whole card line
    // Applied before the datasets are written; null leaves the inputs as built.
    std::function<void(Inputs&)> change;
    // Must agree with the card after any change to the levels, since the expected sigma and
    // temperature label are derived from it.
    std::int64_t level;  // the level the card chooses
    std::string warning;  // the line on standard error, "" for none
};

// Found by GoogleTest through argument-dependent lookup, so a failure shows the case's
// description.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

const std::string prefix = "*** WARNING *** KELMAR: ";

// In the first card the fixed columns cut the number apart: "PMSL 0.006" fills columns 1-10, which
// leaves "5 0" for GAM in columns 11-20, and with the blank ignored that reads as 50.
std::vector<Case> cases() {
    const double hpa = std::log(1013.25);
    return {
        {"a card typo: PMSL 0.0065 0 in free format reads GAM 50",
         "PMSL 0.0065 0", nullptr, 995,
         prefix + "THE LAPSE RATE GAM = 0.500E+02 K/M LIES OUTSIDE -0.01 TO 0.02 K/M"},
        {"a negative lapse rate beyond -0.01", job::card("-0.02", "0"), nullptr, 995,
         prefix + "THE LAPSE RATE GAM = -0.200E-01 K/M LIES OUTSIDE -0.01 TO 0.02 K/M"},
        {"a free-format card in columns 1-10 reads GAM 0", "0.0065 0", nullptr, 995,
         prefix + "THE CARD'S FIELDS GAM (COLUMNS 11-20) AND NLVLUP (COLUMNS 21-25) ARE BLANK, BUT "
                  "COLUMNS 1-10 HOLD NUMBERS: \"0.0065 0\"; THE CARD IS READ AS GAM = 0 AND NLVLUP = 0"},
        {"a level high in the model", job::card("0.0065", "3"), nullptr, 100,
         prefix + "THE CHOSEN LEVEL 100 HAS SIGMA 0.100E+00, OUTSIDE (0.5, 1]"},
        {"sigma 0.5 exactly", job::card("0.0065", "2"), nullptr, 500,
         prefix + "THE CHOSEN LEVEL 500 HAS SIGMA 0.500E+00, OUTSIDE (0.5, 1]"},
        {"a level below the ground", job::card("0.0065", "0"),
         [](Inputs& in) {
             // Level 995 is last in the list, so a card asking for 0 still chooses it under its
             // new number.
             for (Field& f : in.temp)
                 if (f.level == 995) f.level = 1100;
         },
         1100, prefix + "THE CHOSEN LEVEL 1100 HAS SIGMA 0.110E+01, OUTSIDE (0.5, 1]"},
        {"fill values in the temperature of the second and third steps",
         job::card("0.0065", "0"),
         [](Inputs& in) {
             // Indices count from 0 and the warning's points from 1: index 4 is point 5, and 127
             // is the last of the 128.
             Field& t = in.temperature(1, 995);
             t.values[4] = t.values[9] = t.values[127] = 1.0e20;
             // Step 18 is bad as well, yet only step 12 may be reported: a kind of warning appears
             // once per run.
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
             // Every step is changed, but only the first, step 6, is named. The exponential gives
             // back 1013.25, printed as 0.101E+04.
             for (Field& f : in.lnsp) std::fill(f.values.begin(), f.values.end(), hpa);
         },
         995,
         prefix + "STEP 6: 128 OF 128 SURFACE PRESSURES EXP(LNSP) LIE OUTSIDE 30000 TO 120000 PA; "
                  "THE FIRST, AT POINT 1, IS 0.101E+04 PA"},
        {"another field in two points of one later step", job::card("0.0065", "0"),
         [](Inputs& in) {
             // One point lies above the range, exp(13) being about 442000 Pa, and the next below
             // it, exp(1) being about 2.7 Pa; both count towards the 2.
             in.lnsp[2].values[50] = 13.0;
             in.lnsp[2].values[60] = 1.0;
         },
         995,
         prefix + "STEP 18: 2 OF 128 SURFACE PRESSURES EXP(LNSP) LIE OUTSIDE 30000 TO 120000 PA; "
                  "THE FIRST, AT POINT 51, IS 0.442E+06 PA"},
        // The edges of the plausible ranges draw nothing.
        {"the plausible edges", job::card("0.02", "0"),
         [](Inputs& in) {
             // Sigma becomes exactly 1, the end that (0.5, 1] includes.
             for (Field& f : in.temp)
                 if (f.level == 995) f.level = 1000;
             Field& t = in.temperature(0, 1000);
             t.values[0] = 150.0;
             t.values[1] = 350.0;
             // One pascal inside each limit, because rounding in the logarithm and exponential
             // could carry the limit itself across.
             in.lnsp[0].values[0] = std::log(30001.0);
             in.lnsp[0].values[1] = std::log(119999.0);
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

}  // namespace
