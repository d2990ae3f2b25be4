// KELMAR end to end: the built program run in a fresh directory on dataset
// files written by the toolkit's own writer, its report compared byte for
// byte and its result file bit for bit with what the library writes for the
// expected fields.
#include <gtest/gtest.h>

#include <cmath>

#include <functional>

#include "driver/job.h"

namespace {

using job::Field;

// One run described by its parameters. The methods build the fields afresh at each call and give
// the same values each time, so a test can change a member, write the inputs and later ask for the
// same fields again.
struct Scenario {
    std::int64_t dim1 = 16, dim2 = 8;
    std::vector<std::int64_t> levels = {100, 500, 850, 995};
    std::vector<std::int64_t> steps = {6, 12, 18};
    std::int64_t tpack = 2, lpack = 2, ppack = 1, laux = 0;
    std::int64_t pdim1 = 0, pdim2 = 0;  // PHIS dimensions when they differ
    std::string gam = "0.0065", nlvlup = "0";

    std::size_t points() const { return static_cast<std::size_t>(dim1 * dim2); }

    // Steps are the outer loop and levels the inner one, so the record of step s and level l has
    // index 4 * s + l with the default four levels. Tests count on this: index 3 is level 995 of
    // step 6 and index 7 is level 995 of step 12.
    std::vector<Field> temperature() const {
        std::vector<Field> t;
        for (std::size_t s = 0; s < steps.size(); ++s)
            for (std::size_t l = 0; l < levels.size(); ++l)
                t.push_back(
                    {"GRID", steps[s], "TEMP", levels[l], dim1, dim2, 0, tpack,
                     job::smooth(points(), 210.0 + 8.0 * l, 250.0 + 10.0 * l, int(3 * s + l + 1))});
        return t;
    }
    // The geopotentials passed here must stay the same call of smooth as in phis(), range and seed
    // included; otherwise the surface pressures would belong to another ground than the one
    // written to phis.d.
    std::vector<Field> lnsp() const {
        std::vector<Field> p;
        for (std::size_t s = 0; s < steps.size(); ++s)
            p.push_back({"GRID", steps[s], "LNSP", 1, dim1, dim2, laux, lpack,
                         job::lnsp_under(job::smooth(points(), 0.0, 30000.0, 9), int(5 * s + 2))});
        return p;
    }
    std::vector<Field> phis() const {
        // pdim2 counts only when pdim1 is not zero. The dimensions change the label alone: the
        // number of values stays points().
        std::int64_t d1 = pdim1 ? pdim1 : dim1, d2 = pdim1 ? pdim2 : dim2;
        return {{"GRID", 0, "PHIS", 1, d1, d2, 0, ppack, job::smooth(points(), 0.0, 30000.0, 9)}};
    }
};

// GoogleTest makes a new fixture object for each test, so each has its own directory. A test calls
// write_inputs first, since expected_results reads those files back, and needs both
// expected_results and run before expect_result_file_is_expected can compare their two files.
class Kelmar : public ::testing::Test {
protected:
    support::TempDir dir;

    void write_inputs(const Scenario& s) {
        job::write_dataset(dir / "t.d", s.temperature());
        job::write_dataset(dir / "lnsp.d", s.lnsp());
        job::write_dataset(dir / "phis.d", s.phis());
        support::write_file(dir / "card", job::card(s.gam, s.nlvlup));
    }

    support::RunResult run() {
        return job::run(dir, {"t.d", "lnsp.d", "phis.d", "pmsl.d", "card"});
    }

    static std::string command_line() {
        return "0** kelmar(t.d,lnsp.d,phis.d,pmsl.d,input=card)\n";
    }
    // gam_text is taken as already formatted, leading blank included. nlvlup is padded to two
    // columns, so 0 gives "ILEV - 0 + 1/2".
    static std::string echo(const std::string& gam_text, std::int64_t nlvlup) {
        return " GAM=" + gam_text + " TEMP. LEVEL USED IS ILEV -" +
               std::string(nlvlup < 10 ? " " : "") + std::to_string(nlvlup) + " + 1/2\n";
    }

    // The result fields the program must write, from the inputs as they
    // read back, and the file the library writes for them.
    std::vector<Field> expected_results(std::int64_t level, double gam, double siglow) {
        return job::expected_results(dir, level, gam, siglow);
    }

    // Comparing the raw bytes covers the labels, the packing and the number of records as well as
    // the values.
    void expect_result_file_is_expected() {
        EXPECT_EQ(support::read_file(dir / "pmsl.d"), support::read_file(dir / "expected.d"))
            << "the result file differs from the library's writing of the expected fields";
    }
};

TEST_F(Kelmar, ThreeStepsGiveThreeRecordsLabelLinesForTheFirstStepOnly) {
    Scenario s;
    write_inputs(s);
    auto results = expected_results(995, 0.0065, 0.995);
    auto r = run();
    ASSERT_EQ(results.size(), 3u);
    // Index 3 is the last level of the first step, the one that NLVLUP 0 selects.
    Field t0 = s.temperature()[3], l0 = s.lnsp()[0];
    // The whole report is compared, so a label line for step 12 or 18, or any other extra line,
    // fails here.
    EXPECT_EQ(r.out, command_line() + echo(" 0.650E-02", 0) + job::label_line(t0) +
                         job::label_line(l0) + job::label_line(results[0]) +
                         "0    3 FIELDS SAVED\n" + job::status_line("KELMAR", 0));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
    expect_result_file_is_expected();
    auto written = job::read_dataset(dir / "pmsl.d");
    ASSERT_EQ(written.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(written[i].nstep, s.steps[i]);
        EXPECT_EQ(written[i].name, "PMSL");
        EXPECT_EQ(written[i].level, 1);
        // The bounds are loose because the surface pressures assume a column of 255 K, while the
        // temperatures at level 995 range from 234 to 280 K; the results need not stay within the
        // 99 000 to 103 000 Pa of lnsp_under.
        for (double p : written[i].values) EXPECT_TRUE(p > 50000.0 && p < 150000.0) << p;
    }
}

TEST_F(Kelmar, ResultLabelIsTheSurfacePressureLabelNamedPmslAtLevelOne) {
    Scenario s;
    // An aux of 77 occurs in no other input, so finding it in the result shows that the label came
    // from LNSP; a density of 1 likewise rules out the temperature's 4.
    s.laux = 77;
    s.lpack = 1;
    s.tpack = 4;
    write_inputs(s);
    auto results = expected_results(995, 0.0065, 0.995);
    auto r = run();
    EXPECT_EQ(r.exit_status, 0);
    expect_result_file_is_expected();
    auto written = job::read_dataset(dir / "pmsl.d");
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[0].aux, 77);
    EXPECT_EQ(written[0].npack, 1);
    EXPECT_EQ(written[0].dim1, 16);
}

TEST_F(Kelmar, LevelIsChosenUpwardsFromTheLastInventoriedLevel) {
    struct Case {
        std::string nlvlup;
        std::int64_t level;
        double siglow;
    };
    // Negative codes carry sigma values below one: -1995 is 0.995 and
    // -1850 is 0.850 (divided by 1000 again for the sigma of the level).
    for (Case c : {Case{"0", 995, 0.995}, Case{"1", 850, 0.85}, Case{"2", 500, 0.5}}) {
        // Each case gets its own directory in place of the fixture's, so a result of one case
        // cannot be taken for that of the next.
        support::TempDir d;
        Scenario s;
        job::write_dataset(d / "t.d", s.temperature());
        job::write_dataset(d / "lnsp.d", s.lnsp());
        job::write_dataset(d / "phis.d", s.phis());
        support::write_file(d / "card", job::card("0.0065", c.nlvlup));
        auto r = job::run(d, {"t.d", "lnsp.d", "phis.d", "pmsl.d", "card"});
        EXPECT_EQ(r.exit_status, 0) << c.nlvlup;
        auto written = job::read_dataset(d / "pmsl.d");
        ASSERT_EQ(written.size(), 3u);
        auto temps = job::read_dataset(d / "t.d");
        auto lnsps = job::read_dataset(d / "lnsp.d");
        auto phis = job::read_dataset(d / "phis.d");
        const Field* t = nullptr;
        for (const Field& f : temps)
            if (f.level == c.level && f.nstep == 6) t = &f;
        ASSERT_NE(t, nullptr);
        double expect =
            job::reduced(t->values[5], lnsps[0].values[5], phis[0].values[5], 0.0065, c.siglow);
        // The tolerance is relative, about 10 Pa in 100 000, because the expected value here is
        // unpacked while the one in the file has been through packing at density 2.
        EXPECT_NEAR(written[0].values[5], expect, 1e-4 * expect) << "nlvlup " << c.nlvlup;
        // The report must also print the label of the expected level, which shows the choice
        // directly and not only through the pressure.
        EXPECT_NE(r.out.find(job::label_line(*t)), std::string::npos) << r.out;
    }
}

TEST_F(Kelmar, NegativeLevelCodesAreDecodedToSigma) {
    Scenario s;
    s.levels = {-1100, -1500, -1995};
    write_inputs(s);
    // The level is matched against the label, so it is passed as the code -1995. The sigma is
    // 0.995 / 1000 = 0.000995, which makes the first lapse term 52 * 0.999005, about 51.95 K,
    // where level 995 would add 0.26 K.
    expected_results(-1995, 0.0065, 0.995 / 1000.0);
    auto r = run();
    EXPECT_EQ(r.exit_status, 0) << r.out;
    expect_result_file_is_expected();
}

TEST_F(Kelmar, InputsOfEveryDensityAreRead) {
    for (std::int64_t d : {0, 1, 2, 3, 4, 5, 8, 16, 32}) {
        support::TempDir dd;
        Scenario s;
        s.tpack = d;
        // The result takes its density from LNSP, so this one stays at 4 or below; what happens
        // above that is checked with density 6 further down. Temperature and PHIS take the full
        // range, and above 4 they are written by way of put_dense.
        s.lpack = d <= 4 ? d : 2;
        s.ppack = d;
        s.steps = {1, 2};
        job::write_dataset(dd / "t.d", s.temperature());
        job::write_dataset(dd / "lnsp.d", s.lnsp());
        job::write_dataset(dd / "phis.d", s.phis());
        support::write_file(dd / "card", job::card("0.0065", "0"));
        auto r = job::run(dd, {"t.d", "lnsp.d", "phis.d", "pmsl.d", "card"});
        // At density 32 a value has only 64 / 32 = 2 bits, so the pressures are not compared, just
        // the exit status and the number of records.
        EXPECT_EQ(r.exit_status, 0) << "density " << d << "\n" << r.out;
        EXPECT_EQ(job::read_dataset(dd / "pmsl.d").size(), 2u) << "density " << d;
    }
}

TEST_F(Kelmar, SurfacePressureDensitySixIsWrittenAtFourWithTheWarningOnce) {
    Scenario s;
    s.lpack = 6;
    write_inputs(s);
    auto r = run();
    EXPECT_EQ(r.exit_status, 0);
    const std::string warning =
        "\n0 RECPK2 - WARNING: A MAXIMUM PACKING DENSITY OF 4 IS ENFORCED ON ALL WRITTEN RECORDS.\n\n";
    auto at = r.out.find(warning);
    ASSERT_NE(at, std::string::npos) << r.out;
    // Searching on from at + 1 finds any second copy. Three records are written at this density,
    // so a warning for each record would fail here.
    EXPECT_EQ(r.out.find(warning, at + 1), std::string::npos);
    auto written = job::read_dataset(dir / "pmsl.d");
    ASSERT_EQ(written.size(), 3u);
    for (const Field& f : written) EXPECT_EQ(f.npack, 4);
    // The third label line shows the label as given, density 6.
    EXPECT_NE(r.out.find(" GRID         6  PMSL         1    16     8     0     6\n"),
              std::string::npos)
        << r.out;
}

TEST_F(Kelmar, SurfacePressureDensityThreeGivesTheAdvisoryOnce) {
    Scenario s;
    s.lpack = 3;
    write_inputs(s);
    auto r = run();
    EXPECT_EQ(r.exit_status, 0);
    const std::string first = "0 RECPK2 - ADVISORY: A PACKING DENSITY OF 3 IS DETECTED.";
    auto at = r.out.find(first);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(r.out.find(first, at + 1), std::string::npos);
    // Unlike density 6, density 3 is kept in the written label; the message goes with it but
    // changes nothing.
    for (const Field& f : job::read_dataset(dir / "pmsl.d")) EXPECT_EQ(f.npack, 3);
}

TEST_F(Kelmar, TextEntriesBeforeTheTemperatureArePassedOver) {
    Scenario s;
    auto temps = s.temperature();
    Field labl{"LABL", 0, "INFO", 0, 1, 1, 0, 1, std::vector<double>(10, 0.0)};
    Field chr{"CHAR", 0, "TEXT", 0, 2, 1, 0, 0, std::vector<double>(2, 0.0)};
    // Both entries go in front of the first temperature, labl before chr. expected_results passes
    // over them by kind and name, so the expected file is the same as without them.
    temps.insert(temps.begin(), {labl, chr});
    job::write_dataset(dir / "t.d", temps);
    job::write_dataset(dir / "lnsp.d", s.lnsp());
    job::write_dataset(dir / "phis.d", s.phis());
    support::write_file(dir / "card", job::card("0.0065", "0"));
    expected_results(995, 0.0065, 0.995);
    auto r = run();
    EXPECT_EQ(r.exit_status, 0) << r.out;
    expect_result_file_is_expected();
}

TEST_F(Kelmar, GeopotentialSizesAreComparedAsProducts) {
    Scenario s;
    // The grid is 32 x 64 and PHIS is labelled 64 x 32: both products are 2048, so the run must go
    // through although neither dimension agrees. The failure case with 8 x 8 against 16 x 8 has 64
    // against 128 and is refused.
    s.dim1 = 32;
    s.dim2 = 64;
    s.pdim1 = 64;
    s.pdim2 = 32;
    s.steps = {1};
    write_inputs(s);
    auto r = run();
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_NE(r.out.find("0    1 FIELDS SAVED\n"), std::string::npos);
}

TEST_F(Kelmar, GammaZeroAndZeroGeopotential) {
    Scenario s;
    // With gam 0 both lapse terms of job::reduced vanish: the mean temperature is the level's own,
    // and the sigma passed below has no effect on the result.
    s.gam = "0";
    s.steps = {1};
    write_inputs(s);
    expected_results(995, 0.0, 0.995);
    auto r = run();
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_NE(r.out.find(" GAM= 0.000E+00 TEMP. LEVEL USED IS ILEV - 0 + 1/2\n"),
              std::string::npos);
    expect_result_file_is_expected();
}

TEST_F(Kelmar, NoTemperatureAtTheChosenLevelSavesNothing) {
    Scenario s;
    write_inputs(s);
    // Only TEMP at level 995 would be chosen; rename them all.
    auto temps = s.temperature();
    // Only the names change; steps, levels and sizes stay valid, so the file reads normally and
    // simply offers no TEMP. That is a normal end with code 0, not a failure.
    for (Field& f : temps) f.name = "TMP2";
    job::write_dataset(dir / "t.d", temps);
    auto r = run();
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_NE(r.out.find("0    0 FIELDS SAVED\n" + job::status_line("KELMAR", 0)),
              std::string::npos)
        << r.out;
    EXPECT_EQ(support::read_file(dir / "pmsl.d"), "");
}

// The failures of the program's own table: what is printed last, the code,
// and whether the echo came first.
struct Failure {
    const char* what;
    std::function<void(Scenario&)> change_scenario;
    std::function<void(const support::TempDir&, const Scenario&)> change_files;
    std::int64_t code;
    bool echo;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Failure.
// Failing cases then show their description instead of a dump of the object's bytes.
void PrintTo(const Failure& f, std::ostream* os) { *os << f.what; }

class KelmarFailure : public Kelmar, public ::testing::WithParamInterface<Failure> {};

TEST_P(KelmarFailure, EndsWithItsCode) {
    const Failure& f = GetParam();
    Scenario s;
    if (f.change_scenario) f.change_scenario(s);
    write_inputs(s);
    if (f.change_files) f.change_files(dir, s);
    auto r = run();
    EXPECT_EQ(r.signal, 0);
    // Every code other than 0 gives the same exit status, and signal must be 0, so the codes can
    // be told apart only by the status line checked next.
    EXPECT_EQ(r.exit_status, f.code == 0 ? 0 : 134) << f.what;
    // 105 is the length of a status line. A shorter report must stop the test here, because the
    // unsigned subtraction below would wrap and substr would throw.
    ASSERT_GE(r.out.size(), 105u) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - 105), job::status_line("KELMAR", f.code))
        << f.what << "\n"
        << r.out;
    EXPECT_EQ(r.out.find(" GAM=") != std::string::npos, f.echo) << f.what << "\n" << r.out;
}

std::string cut(const std::string& bytes, std::size_t keep) { return bytes.substr(0, keep); }

INSTANTIATE_TEST_SUITE_P(
    Codes, KelmarFailure,
    ::testing::Values(
        Failure{"empty temperature file", nullptr,
                [](auto& d, auto&) { support::write_file(d / "t.d", ""); }, -1, true},
        Failure{"101 levels in the first step",
                [](Scenario& s) {
                    s.levels.clear();
                    for (int l = 1; l <= 101; ++l) s.levels.push_back(l);
                    s.steps = {1};
                },
                nullptr, -1, true},
        Failure{"no PHIS record", nullptr,
                [](auto& d, auto& s) {
                    auto p = s.phis();
                    // The file keeps a readable record of the right size; only the name fails to
                    // match.
                    p[0].name = "OROG";
                    job::write_dataset(d / "phis.d", p);
                },
                -2, true},
        Failure{"PHIS of another size", [](Scenario& s) { s.pdim1 = 8, s.pdim2 = 8; }, nullptr, -3,
                true},
        Failure{"LNSP steps in another order", nullptr,
                [](auto& d, auto& s) {
                    auto p = s.lnsp();
                    // The first LNSP is now that of step 12 while the first temperature is that of
                    // step 6, so the pairing fails at the first step.
                    std::swap(p[0], p[1]);
                    job::write_dataset(d / "lnsp.d", p);
                },
                -4, true},
        Failure{"LNSP of another size", nullptr,
                [](auto& d, auto& s) {
                    auto p = s.lnsp();
                    // Label and values shrink together to 8 x 8 = 64, so the record is sound in
                    // itself. It is the one of step 12, which leaves step 6 correct.
                    p[1].dim1 = 8;
                    p[1].values.resize(64);
                    job::write_dataset(d / "lnsp.d", p);
                },
                -5, true},
        Failure{"no card", nullptr, [](auto& d, auto&) { support::write_file(d / "card", ""); }, -6,
                false},
        Failure{"temperature file cut inside a data record", nullptr,
                [](auto& d, auto&) {
                    std::string t = support::read_file(d / "t.d");
                    // The last record holds 128 values at density 2, which is 64 words or 512
                    // bytes, so taking 100 bytes off the end cuts into its data and leaves its
                    // label whole.
                    support::write_file(d / "t.d", cut(t, t.size() - 100));
                },
                -7, true},
        Failure{"temperature file ending after a label record", nullptr,
                [](auto& d, auto& s) {
                    std::string t = support::read_file(d / "t.d");
                    // The file is complete up to here; the added label of step 24 announces data
                    // that never follows.
                    t += support::label_record("GRID", 24, "TEMP", 100, s.dim1, s.dim2, 0, 2);
                    support::write_file(d / "t.d", t);
                },
                -7, true},
        Failure{"negative NLVLUP", [](Scenario& s) { s.nlvlup = "-1"; }, nullptr, -8, true},
        Failure{"temperature of zero kelvin under gam 0", [](Scenario& s) { s.gam = "0"; },
                [](auto& d, auto& s) {
                    auto t = s.temperature();
                    // With gam 0 the mean temperature equals the level's, so 0 K makes the divisor
                    // of the reduction zero. Under gam 0.0065 the first lapse term, 52 * 0.005 =
                    // 0.26 K, would keep it above zero.
                    for (Field& f : t) std::fill(f.values.begin(), f.values.end(), 0.0);
                    for (Field& f : t) f.npack = 1;
                    job::write_dataset(d / "t.d", t);
                },
                -9, true},
        Failure{"a later temperature record of another size", nullptr,
                [](auto& d, auto& s) {
                    auto t = s.temperature();
                    // Index 7 is level 995 of step 12, the chosen level of the second step. The
                    // label and the 4 x 8 = 32 values agree with each other, and the first step is
                    // untouched.
                    t[7].dim1 = 4;
                    t[7].values.resize(32);
                    job::write_dataset(d / "t.d", t);
                },
                -10, true},
        Failure{"NLVLUP as large as the number of levels", [](Scenario& s) { s.nlvlup = "4"; },
                nullptr, -99, true}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(Kelmar, NonFiniteResultNamesStepAndPointAndKeepsEarlierRecords) {
    Scenario s;
    write_inputs(s);
    auto p = s.lnsp();
    p[1].npack = 1;
    // exp leaves the range of double just above 709.78. Index 9 is point 10 because the message
    // counts points from 1.
    p[1].values[9] = 1000.0;  // exp overflows at point 10 of step 12
    job::write_dataset(dir / "lnsp.d", p);
    auto r = run();
    EXPECT_EQ(r.exit_status, 134);
    EXPECT_NE(
        r.out.find(
            "0*** ERROR *** KELMAR: STEP        12, POINT    10: SEA-LEVEL PRESSURE IS NOT A FINITE NUMBER\n"),
        std::string::npos)
        << r.out;
    // The result of step 6 must already be in the file and stay readable when step 12 fails.
    auto written = job::read_dataset(dir / "pmsl.d");
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].nstep, 6);
}

TEST_F(Kelmar, NonNumericCardFieldStopsBeforeAnyDatasetIsWritten) {
    Scenario s;
    s.gam = "six";
    write_inputs(s);
    auto r = run();
    // A card that cannot be read as numbers ends differently from the coded failures: exit status
    // 2, not 134, and a message on the error stream that gives both the field's name and the text
    // found there.
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_NE(r.err.find("GAM"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("six"), std::string::npos) << r.err;
    EXPECT_EQ(support::read_file(dir / "pmsl.d"), "");
}

TEST_F(Kelmar, RerunOverAnEarlierLongerResultLeavesNoStaleRecords) {
    Scenario s;
    write_inputs(s);
    ASSERT_EQ(run().exit_status, 0);
    auto t = s.temperature();
    // The records are ordered by step, so the first four are all the levels of step 6. lnsp.d
    // still holds three steps, and the two left over must not disturb the run. If the second run
    // wrote over the old file without shortening it, the records of steps 12 and 18 would still be
    // read back.
    t.resize(4);  // one step only
    job::write_dataset(dir / "t.d", t);
    ASSERT_EQ(run().exit_status, 0);
    EXPECT_EQ(job::read_dataset(dir / "pmsl.d").size(), 1u);
}

// The example of the manual and the README: 280 K at level 995, 1000 m of
// ground (PHIS 9806.16) under 90000 Pa and the card's 0.0065 K/m give
// 101525.5 Pa; the report's echo shows ILEV - 0.
TEST_F(Kelmar, TheDocumentedExampleGivesItsSeaLevelPressure) {
    // The 250 K at level 500 must not be used: NLVLUP 0 picks the last level, 995.
    job::write_dataset(dir / "t.d", {{"GRID", 6, "TEMP", 500, 1, 1, 0, 1, {250.0}},
                                     {"GRID", 6, "TEMP", 995, 1, 1, 0, 1, {280.0}}});
    job::write_dataset(dir / "lnsp.d", {{"GRID", 6, "LNSP", 1, 1, 1, 0, 1, {std::log(90000.0)}}});
    job::write_dataset(dir / "phis.d", {{"GRID", 0, "PHIS", 1, 1, 1, 0, 1, {9806.16}}});
    support::write_file(dir / "card", "PMSL         0.0065    0\n");
    const auto r = run();
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    // The newline at the front and the one inside the text tie the echo to the start of a line and
    // the temperature's label line to the line right after it.
    EXPECT_NE(
        r.out.find(
            "\n GAM= 0.650E-02 TEMP. LEVEL USED IS ILEV - 0 + 1/2\n GRID         6  TEMP       995"),
        std::string::npos)
        << r.out;
    const auto written = job::read_dataset(dir / "pmsl.d");
    ASSERT_EQ(written.size(), 1u);
    // By the steps of job::reduced: 280 + 52 * 0.005 = 280.26 K at the ground, plus 0.00325 * 1000
    // = 3.25 gives a mean of 283.51 K. The exponent is 9806.16 / (283.51 * 287.04) = 0.1205, and
    // 90000 * e^0.1205 = 101525.5 Pa.
    EXPECT_NEAR(written[0].values.at(0), 101525.5, 0.05);
}

}  // namespace
