// The line on standard error before the status line of a failure that
// comes from an input file: for each input unit a missing file (created
// empty), an empty file and a file of another name, and the codes of
// sizes, level counts, NLVLUP and step order; and the line of a normal end
// that saved no field. The exit status and the status line on the report
// stay what they were.
#include <gtest/gtest.h>

#include <functional>

#include "driver/job.h"

namespace {

using job::Field;

// Builds one record for each pair of step and level, with the steps outside and the levels inside,
// so the levels of a step lie together. Steps {6, 12} with levels {500, 995} give four records in
// the order 6/500, 6/995, 12/500, 12/995, each of dim1 x 2 = 8 points. The expected lines count on
// this, as in "4 records: TEMP steps 6 to 12 on 2 levels".
std::vector<Field> temperature(std::vector<std::int64_t> steps, std::vector<std::int64_t> levels,
                               std::int64_t dim1 = 4) {
    std::vector<Field> t;
    for (std::int64_t s : steps)
        for (std::int64_t l : levels)
            t.push_back({"GRID", s, "TEMP", l, dim1, 2, 0, 2,
                         job::smooth(std::size_t(dim1) * 2, 250, 280, int(s + l))});
    return t;
}

// One record per step, in the order given and not sorted, because a case below needs step 12
// written ahead of step 6. The default dim1 matches that of temperature(), so both have 8 points
// unless a case asks for another size.
std::vector<Field> lnsp(std::vector<std::int64_t> steps, std::int64_t dim1 = 4) {
    std::vector<Field> p;
    for (std::int64_t s : steps)
        p.push_back({"GRID", s, "LNSP", 1, dim1, 2, 0, 2,
                     job::smooth(std::size_t(dim1) * 2, 11.3, 11.5, int(s))});
    return p;
}

// A single record at step 0, whatever steps the other files have. phis(5) gives 5 x 2 = 10 points
// against the usual 8.
std::vector<Field> phis(std::int64_t dim1 = 4) {
    return {{"GRID", 0, "PHIS", 1, dim1, 2, 0, 1, job::smooth(std::size_t(dim1) * 2, 0, 9000, 3)}};
}

// One row of the table. The place of a name in args decides its unit: temperature first, then
// surface pressure, geopotential, the output and the card. A code of 0 stands for a run that ends
// normally but saves nothing; any other code goes with exit status 134.
struct InputFault {
    std::string what;
    std::vector<std::string> args;  // after the program name
    // Runs after the sound input files are written and before the program starts, so it can
    // overwrite them or add others. Null leaves them as they are, for cases where the arguments
    // alone make the fault.
    std::function<void(const support::TempDir&)> change_files;
    std::int64_t code;
    std::string line;             // the line on standard error, without its end
    bool after_warnings = false;  // the last line, after plausibility warnings, not the first
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in a failure,
// instead of a dump of the object's bytes.
void PrintTo(const InputFault& f, std::ostream* os) { *os << f.what; }

// The arguments of a sound run, for cases that spoil a file's content and not its name.
const std::vector<std::string> files = {"t.d", "lnsp.d", "phis.d", "pmsl.d", "card"};

// Leaves a file that exists with no bytes, which the program must report as "is empty", apart from
// a missing one that "did not exist and was created empty".
void empty(const support::TempDir& d, const char* name) { support::write_file(d / name, ""); }

// Each row departs from the sound set built in the test, where the first step has 2 levels and
// NLVLUP is 0, which chooses the last level, 995. NLVLUP may go from 0 to the level count less
// one: 0 to 1 here, and only 0 for a file with one level. The long lines are adjacent literals
// joined without a separator, so the space at the end of a piece is part of the expected text.
std::vector<InputFault> faults() {
    return {
        {"missing temperature",
         {"nosuch.d", "lnsp.d", "phis.d", "pmsl.d", "card"},
         nullptr,
         -1,
         "kelmar: nosuch.d (unit 1) did not exist and was created empty, so it holds no temperature levels"},
        {"empty temperature", files, [](auto& d) { empty(d, "t.d"); }, -1,
         "kelmar: t.d (unit 1) is empty, so it holds no temperature levels"},
        {"surface pressure as temperature and NLVLUP 1",
         {"lnsp.d", "t.d", "phis.d", "pmsl.d", "card"},
         [](auto& d) { support::write_file(d / "card", job::card("0.0065", "1")); },
         -99,
         "kelmar: lnsp.d (unit 1) has 1 level in its first step, so NLVLUP must be less than 1, not 1; "
         "it has 2 records: LNSP steps 6 to 12"},
        {"negative NLVLUP", files,
         [](auto& d) { support::write_file(d / "card", job::card("0.0065", "-1")); }, -8,
         "kelmar: t.d (unit 1) has 2 levels in its first step, so NLVLUP, the number of levels above the "
         "last one, must lie from 0 to 1, not -1; it has 4 records: TEMP steps 6 to 12 on 2 levels"},
        {"no TEMP record at any level", files,
         [](auto& d) {
             // Only the name changes, so the 2 levels are still counted and level 995 still
             // chosen; the search for TEMP is what finds nothing.
             auto t = temperature({6, 12}, {500, 995});
             for (Field& f : t) f.name = "TEMX";
             job::write_dataset(d / "t.d", t);
         },
         0,
         "kelmar: t.d (unit 1) holds no TEMP record of kind GRID at level 995, the chosen level, so no "
         "field was saved; it has 4 records: TEMX steps 6 to 12 on 2 levels"},
        {"temperature and surface pressure swapped",
         {"lnsp.d", "t.d", "phis.d", "pmsl.d", "card"},
         nullptr,
         0,
         "kelmar: lnsp.d (unit 1) holds no TEMP record of kind GRID at level 1, the chosen level, so no "
         "field was saved; it has 2 records: LNSP steps 6 to 12",
         true},
        {"missing surface pressure",
         {"t.d", "nosuch.d", "phis.d", "pmsl.d", "card"},
         nullptr,
         -4,
         "kelmar: nosuch.d (unit 2) did not exist and was created empty, so it holds no LNSP record for step 6"},
        {"empty surface pressure", files, [](auto& d) { empty(d, "lnsp.d"); }, -4,
         "kelmar: lnsp.d (unit 2) is empty, so it holds no LNSP record for step 6"},
        {"geopotential as surface pressure",
         {"t.d", "phis.d", "phis2.d", "pmsl.d", "card"},
         [](auto& d) { job::write_dataset(d / "phis2.d", phis()); },
         -4,
         "kelmar: phis.d (unit 2) holds no LNSP record for step 6; it has 1 record: PHIS step 0"},
        {"surface pressure of other steps", files,
         [](auto& d) {
             job::write_dataset(d / "lnsp.d", lnsp({1, 2, 3, 4}));
         },
         -4,
         "kelmar: lnsp.d (unit 2) holds no LNSP record for step 6; it has 4 records: LNSP steps 1 to 4"},
        {"surface pressure steps out of order", files,
         [](auto& d) {
             // Step 6 is wanted first and is found only behind step 12, which has then been passed
             // when its turn comes. The summary still says "6 to 12", so it gives the lowest and
             // highest step, not the file order.
             job::write_dataset(d / "lnsp.d", lnsp({12, 6}));
         },
         -4,
         "kelmar: lnsp.d (unit 2) has its LNSP record for step 12 before the records already read: "
         "its steps are not in the temperature file's order; it has 2 records: LNSP steps 6 to 12"},
        {"no surface pressure unit",
         {"t.d", "_", "phis.d", "pmsl.d", "card"},
         nullptr,
         -4,
         "kelmar: unit 2 has no file (its argument was \"_\" or none was given), so it gives no LNSP "
         "record for step 6"},
        {"surface pressure of another size", files,
         [](auto& d) {
             // The steps agree with the temperature file, so the size is the only difference: 3 x
             // 2 = 6 points against 4 x 2 = 8.
             job::write_dataset(d / "lnsp.d", lnsp({6, 12}, 3));
         },
         -5,
         "kelmar: lnsp.d (unit 2): its LNSP record for step 6 has 6 points (3 x 2), the temperature "
         "file's records 8"},
        {"missing geopotential",
         {"t.d", "lnsp.d", "nosuch.d", "pmsl.d", "card"},
         nullptr,
         -2,
         "kelmar: nosuch.d (unit 3) did not exist and was created empty, so it holds no PHIS record of kind GRID"},
        {"empty geopotential", files, [](auto& d) { empty(d, "phis.d"); }, -2,
         "kelmar: phis.d (unit 3) is empty, so it holds no PHIS record of kind GRID"},
        {"temperature as geopotential",
         {"t.d", "lnsp.d", "t.d2", "pmsl.d", "card"},
         [](auto& d) {
             // A second file under its own name, so the line shows that unit 3 is meant and not
             // the sound t.d on unit 1.
             job::write_dataset(d / "t.d2", temperature({6, 12}, {500, 995}));
         },
         -2,
         "kelmar: t.d2 (unit 3) holds no PHIS record of kind GRID; it has 4 records: TEMP steps 6 to 12 "
         "on 2 levels"},
        {"eight names as geopotential",
         {"t.d", "lnsp.d", "many.d", "pmsl.d", "card"},
         [](auto& d) {
             // Eight different names overrun the summary, which lists N1 to N6 and folds N7 and N8
             // into "records of further names", while the total stays 8.
             std::vector<Field> f;
             for (int k = 1; k <= 8; ++k)
                 f.push_back({"GRID", 0, "N" + std::to_string(k), 1, 4, 2, 0, 1,
                              std::vector<double>(8, 1.0)});
             job::write_dataset(d / "many.d", f);
         },
         -2,
         "kelmar: many.d (unit 3) holds no PHIS record of kind GRID; it has 8 records: N1 step 0 (1 record), "
         "N2 step 0 (1 record), N3 step 0 (1 record), N4 step 0 (1 record), N5 step 0 (1 record), "
         "N6 step 0 (1 record), and records of further names"},
        {"geopotential of another size", files,
         [](auto& d) { job::write_dataset(d / "phis.d", phis(5)); }, -3,
         "kelmar: phis.d (unit 3): its PHIS record has 10 points (5 x 2), the temperature file's records 8"},
        {"temperature of another size in step 12", files,
         [](auto& d) {
             // Step 6 keeps 8 points and step 12 has 6 at both levels. The line names level 995,
             // the chosen one, though the record at 500 comes first and is just as short.
             auto t = temperature({6}, {500, 995});
             for (const Field& f : temperature({12}, {500, 995}, 3)) t.push_back(f);
             job::write_dataset(d / "t.d", t);
         },
         -10,
         "kelmar: t.d (unit 1): its TEMP record for step 12 at level 995 has 6 points (3 x 2), its first record 8"},
        {"101 levels", files,
         [](auto& d) {
             // One level more than the limit of 100, all in one step.
             std::vector<std::int64_t> levels;
             for (int l = 1; l <= 101; ++l) levels.push_back(l);
             job::write_dataset(d / "t.d", temperature({6}, levels));
         },
         -1,
         "kelmar: t.d (unit 1) has 101 levels in its first step, more than the 100 the program takes; "
         "it has 101 records: TEMP step 6 on more than 100 levels"},
        {"missing card file",
         {"t.d", "lnsp.d", "phis.d", "pmsl.d", "nosuch"},
         nullptr,
         -6,
         "kelmar: nosuch (unit 5) did not exist and was created empty, so it holds no parameter card"},
        {"empty card file", files, [](auto& d) { empty(d, "card"); }, -6,
         "kelmar: card (unit 5) is empty, so it holds no parameter card"},
        {"empty card deck",
         {"t.d", "lnsp.d", "phis.d", "pmsl.d"},
         [](auto& d) { empty(d, "Input_Cards"); },
         -6,
         "kelmar: Ftn_Unit_5 (unit 5) holds no card: the card deck Input_Cards had none left for this "
         "program (a card file may be given as the 5th argument)"},
        {"text records only", files,
         [](auto& d) {
             // The file is not empty, yet its one record does not count as a level, so the code is
             // that of an empty file with a different reason.
             job::write_dataset(
                 d / "t.d", {{"LABL", 0, "INFO", 1, 10, 1, 0, 0, std::vector<double>(10, 0.0)}});
         },
         -1,
         "kelmar: t.d (unit 1) holds no record but LABL and CHAR records, so no levels; it has 1 record: LABL INFO step 0"},
    };
}

class InputFaults : public ::testing::TestWithParam<InputFault> {};

TEST_P(InputFaults, NameTheFileAndWhatItHolds) {
    const InputFault& f = GetParam();
    support::TempDir dir;
    // These four files agree in steps and sizes, so the change made by the case is the only fault
    // the program can meet.
    job::write_dataset(dir / "t.d", temperature({6, 12}, {500, 995}));
    job::write_dataset(dir / "lnsp.d", lnsp({6, 12}));
    job::write_dataset(dir / "phis.d", phis());
    support::write_file(dir / "card", job::card("0.0065", "0"));
    // A std::function made from nullptr is empty, and calling it would throw
    // std::bad_function_call.
    if (f.change_files) f.change_files(dir);
    const support::RunResult r = job::run(dir, f.args);
    EXPECT_EQ(r.exit_status, f.code == 0 ? 0 : 134);
    const std::string status = job::status_line("KELMAR", f.code);
    // Must stop the test here: with a shorter report the subtraction below would wrap round and
    // substr would throw.
    ASSERT_GE(r.out.size(), status.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - status.size()), status) << r.out;
    if (f.code == 0) {
        EXPECT_TRUE(r.out.ends_with("0    0 FIELDS SAVED\n" + status)) << r.out;
    }
    if (f.after_warnings) {
        ASSERT_TRUE(r.err.ends_with(f.line + "\n")) << r.err;
        EXPECT_TRUE(r.err.starts_with("*** WARNING *** KELMAR: ")) << r.err;
    } else {
        // Only the first line is compared, and in full; without a newline, find gives npos and
        // substr takes the whole text.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), f.line) << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, InputFaults, ::testing::ValuesIn(faults()),
                         [](const ::testing::TestParamInfo<InputFault>& info) {
                             // GoogleTest takes only letters, digits and underscores in a test
                             // name, so "missing card file" becomes "missing_card_file". Names
                             // must also be unique, so two cases may not differ in punctuation
                             // alone. The cast is needed because isalnum is undefined for a
                             // negative char.
                             std::string name;
                             for (char c : info.param.what)
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

}  // namespace
