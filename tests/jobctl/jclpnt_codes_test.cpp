// The command lines that do not fit the request: each ends the run through
// xit("JCLPNT", code) at its own step, after exactly the arguments before it
// were served. Also the limits of the stored 128 characters and of the
// 512-character reconstructed line.
#include <gtest/gtest.h>

#include <limits>
#include <numeric>

#include "jobctl/jclpnt_harness.h"

using jobctl_test::JclpntSetup;
using jobctl_test::listing;
using jobctl_test::run_jclpnt;
using jobctl_test::status_line;
using support::read_file;
using support::TempDir;

namespace {

// Counts from 1, so units_1_to(91) asks for units 1 to 91, one request more than the 90 that the
// neighbour test below accepts.
std::vector<std::int64_t> units_1_to(std::int64_t n) {
    std::vector<std::int64_t> u(static_cast<std::size_t>(n));
    std::iota(u.begin(), u.end(), 1);
    return u;
}

// An argument is matched to the unit at its own position in this list, so here the fifth argument
// belongs to unit 5 and the sixth to unit 6. Changing the order changes what the cases below mean.
const std::vector<std::int64_t> standard_units{1, 2, 3, 4, 5, 6};

struct FailureCase {
    const char* what;
    std::vector<std::int64_t> units;
    std::vector<std::string> args;
    std::int64_t code;
    std::string files_left;   // the working directory afterwards
    std::string report = "";  // the report file, when not standard output
};

// files_left shows how far each run got. The codes -1 to -3 come before any file is created, so
// even "a" is missing there. From -4 on, the names before the refused argument exist: in {1, 0, 2}
// with "a" and "b", "a" is created for unit 1 and "b" is refused at unit 0. In the output=list
// case unit 6 is already connected to "list" when the run fails, so the status line has to be read
// from that file.
const std::vector<FailureCase> failure_cases = {
    {"91 units", units_1_to(91), {}, -1, ""},
    {"seven arguments for six units", standard_units, {"a", "b", "c", "d", "e", "f", "g"}, -2, ""},
    {"unit 5 with 97", {1, 5, 97}, {"a"}, -3, ""},
    {"unit 5 with -98, 5 requested after it", {1, -98, 5}, {"a"}, -3, ""},
    {"the same name twice", standard_units, {"a", "a"}, -4, "a"},
    {"x for unit 5, then input=x",
     units_1_to(7),
     {"a", "b", "c", "d", "x", "_", "input=x"},
     -4,
     "a b c d x"},
    {"list for unit 6, then output=list",
     units_1_to(7),
     {"a", "_", "_", "_", "_", "list", "output=list"},
     -4,
     "a list",
     "list"},
    {"input=a then input=b", standard_units, {"input=a", "input=b"}, -5, "a"},
    {"input= without unit 5", {1, 2}, {"input=a"}, -5, ""},
    {"a name for unit 5 after input=",
     standard_units,
     {"input=p", "b", "c", "d", "e"},
     -5,
     "b c d p"},
    {"a file for unit 0", {1, 0, 2}, {"a", "b"}, -6, "a"},
};

TEST(JclpntFailures, EachCodeEndsTheRunAfterTheArgumentsBeforeIt) {
    for (const FailureCase& c : failure_cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        JclpntSetup setup;
        setup.units = c.units;
        setup.args = c.args;
        auto run = run_jclpnt(dir.path(), setup);
        EXPECT_EQ(run.result.exit_status, 134);
        const std::string printed = status_line("JCLPNT", c.code) + "\n";
        // The comparison is exact, so it also shows that no reconstructed line was printed before
        // the status line.
        EXPECT_EQ(c.report.empty() ? run.result.out : read_file(dir / c.report), printed);
        EXPECT_EQ(listing(dir.path()), c.files_left);
        // The child writes nf as its first record once jclpnt has returned, so a missing key means
        // that jclpnt did not return. count is used because operator[] would insert the key.
        EXPECT_EQ(run.records.count("nf"), 0u);
    }
}

TEST(JclpntFailures, NeighboursOfTheFailuresAreAccepted) {
    struct Case {
        const char* what;
        std::vector<std::int64_t> units;
        std::vector<std::string> args;
        std::string connected;
    };
    // Each case stays just on the accepted side of a failure above: 97 and 98 are refused only
    // together with unit 5, "_" may repeat although a name may not, and a position with unit 0
    // takes "_" or output= but no file. In {1, -5} the name is connected to unit 5 as an ordinary
    // text file.
    const std::vector<Case> cases = {
        {"90 units", units_1_to(90), {}, "5=Ftn_Unit_5"},
        {"97 and 98 without unit 5", {1, 97, -98}, {"a", "b", "c"}, "1=a 97=b 98=c"},
        {"_ and output= at the position of unit 0", {1, 0, 0}, {"a", "_", "output=r"}, "1=a 6=r"},
        {"_ twice", standard_units, {"_", "_"}, "5=Ftn_Unit_5"},
        {"-5 is a text unit, not the parameter input", {1, -5}, {"a", "notes"}, "1=a 5=notes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        JclpntSetup setup;
        setup.units = c.units;
        setup.args = c.args;
        auto run = run_jclpnt(dir.path(), setup);
        EXPECT_EQ(run.result.exit_status, 0) << run.result.out;
        EXPECT_EQ(run.records["units"], c.connected);
    }
}

std::string name_of(std::size_t length, char fill) { return std::string(length, fill); }

// The length that counts is that of the stored argument, keyword included. At unit 6 "output="
// adds 7, so 120 characters give 127 and pass, while 121 give 128 and are refused. At unit 5
// "input=" adds 6, which moves the limit to 121 accepted and 122 refused.
TEST(JclpntFailures, LongNamesAreRefusedOnlyWhenTheStoredArgumentFillsAll128) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool refused;
        std::string stored;  // the stored argument shown in the warning
    };
    const std::string n127 = name_of(127, 'p'), n128 = name_of(128, 'q'), n130 = name_of(130, 'r');
    const std::string o120 = name_of(120, 's'), o121 = name_of(121, 't');
    const std::string i121 = name_of(121, 'u'), i122 = name_of(122, 'v');
    const std::vector<Case> cases = {
        {"127 characters", {n127}, false, ""},
        {"128 characters, between two served names", {"a", n128, "b"}, true, n128},
        {"130 characters, stored cut to 128", {n130}, true, n130.substr(0, 128)},
        {"120 characters at the position of unit 6", {"a", "b", "c", "d", "e", o120}, false, ""},
        {"121 characters at the position of unit 6",
         {"a", "b", "c", "d", "e", o121},
         true,
         "output=" + o121},
        {"121 characters at the position of unit 5", {"a", "b", "c", "d", i121}, false, ""},
        {"122 characters at the position of unit 5",
         {"a", "b", "c", "d", i122},
         true,
         "input=" + i122},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        JclpntSetup setup;
        setup.args = c.args;
        auto run = run_jclpnt(dir.path(), setup);
        // Every argument was served: each named file exists under its name as
        // stored before any keyword was put in front of it.
        for (const std::string& a : c.args)
            EXPECT_TRUE(std::filesystem::exists(dir / a.substr(0, 128))) << a.size();
        if (!c.refused) {
            EXPECT_EQ(run.result.exit_status, 0);
            continue;
        }
        EXPECT_EQ(run.result.exit_status, 134);
        const std::string report = "\n*** WARNING: FILE NAME \n    " + c.stored +
                                   "\n*** TRUNCATED ON RECONSTRUCTED COMMAND LINE.\n" +
                                   status_line("JCLPNT", -7) + "\n";
        // Only a sixth argument reaches unit 6 here, and the warning then goes to the file it
        // names. The refused cases with fewer arguments leave the report on standard output.
        const bool redirected = c.args.size() == 6;
        EXPECT_EQ(redirected ? read_file(dir / c.args.back()) : run.result.out, report);
    }
}

TEST(JclpntLine, LongerThan512IsCutWithAWarningAndTheRunGoesOn) {
    TempDir dir;
    std::vector<std::string> names;
    // Each name is 119 equal letters and a final 1, 120 characters in all. With "input=" the fifth
    // is stored as 126, below the 128 that would end the run with -7.
    for (char c : {'a', 'b', 'c', 'd', 'e'}) names.push_back(std::string(119, c) + "1");
    JclpntSetup setup;
    setup.args = names;
    auto run = run_jclpnt(dir.path(), setup);
    ASSERT_EQ(run.result.exit_status, 0) << run.result.err;

    // kelmar( and four names with their commas take 491 characters; the fifth,
    // stored as input= and its name, has room for 21 of its 126.
    std::string line = "kelmar(";
    for (int i = 0; i < 4; ++i) line += names[static_cast<std::size_t>(i)] + ",";
    // The 21 characters left are "input=" and 15 times e, so the printed line loses the closing 1
    // of the name and the parenthesis.
    line += ("input=" + names[4]).substr(0, 512 - line.size());
    ASSERT_EQ(line.size(), 512u);
    EXPECT_EQ(run.result.out, "0** " + line +
                                  "\n\n*** WARNING: RECONSTRUCTED COMMAND LINE TRUNCATED TO 512 "
                                  "CHARACTERS.\n" +
                                  status_line("PROBE", 0) + "\n");
    // The cut concerns only the printed line: unit 5 is still connected under its full name of 120
    // characters.
    EXPECT_EQ(run.records["units"], "1=" + names[0] + " 2=" + names[1] + " 3=" + names[2] +
                                        " 4=" + names[3] + " 5=" + names[4]);
}

TEST(JclpntLine, TheCutLineGoesToTheReportFileWithItsOwnLeader) {
    TempDir dir;
    JclpntSetup setup;
    setup.units = units_1_to(8);
    std::vector<std::string> names;
    for (char c : {'a', 'b', 'c', 'd', 'e'}) names.push_back(std::string(120, c));
    // Up to the comma before names[3] the line takes 386 characters, and that name ends at 506.
    // After one more comma there is room for 5 characters of names[4].
    setup.args = {"output=list", names[0], names[1], names[2], "_", "_", names[3], names[4]};
    auto run = run_jclpnt(dir.path(), setup);
    ASSERT_EQ(run.result.exit_status, 0) << run.result.err;
    // The cut line is the head of the whole line: the last name is cut.
    const std::string line = ("kelmar(output=list," + names[0] + "," + names[1] + "," + names[2] +
                              ",_,_," + names[3] + "," + names[4] + ")")
                                 .substr(0, 512);
    // 386 is below 512 - 120 = 392, so names[3] is whole and the cut falls after it.
    ASSERT_LT(line.find(names[3]), 512 - names[3].size());
    EXPECT_EQ(run.result.out, "");
    // An uncut line in a report file begins with " ** " and ends with " **"; a cut one begins with
    // "0** " as on standard output and has no closing mark.
    EXPECT_EQ(read_file(dir / "list"),
              "0** " + line +
                  "\n\n*** WARNING: RECONSTRUCTED COMMAND LINE TRUNCATED TO 512 "
                  "CHARACTERS.\n" +
                  status_line("PROBE", 0) + "\n");
}

TEST(JclpntLine, ALineEndingAtColumn512KeepsItsNameWithoutRoomForTheParenthesis) {
    TempDir dir;
    JclpntSetup setup;
    // 384 characters, the opening parenthesis and a name of 127 make exactly 512. The closing
    // parenthesis would be the 513th; it is left out without a warning.
    setup.program = std::string(384, 'k');
    setup.args = {std::string(127, 'n')};
    auto run = run_jclpnt(dir.path(), setup);
    ASSERT_EQ(run.result.exit_status, 0) << run.result.err;
    EXPECT_EQ(run.result.out,
              "0** " + setup.program + "(" + setup.args[0] + "\n" + status_line("PROBE", 0) + "\n");
}

}  // namespace

namespace {

// Unit numbers beyond the 100 of the tables are the caller's fault; they
// must still leave memory alone and end the run clearly.
TEST(JclpntFailures, UnitsBeyondTheTablesEndTheRunAsFilesThatCannotBeOpened) {
    // The tables have 101 entries, so 100 is the last usable index and 101 the first beyond it.
    // The smallest 64-bit value is the other edge: its absolute value does not fit in the type, so
    // negating it would overflow.
    for (std::int64_t unit : {std::int64_t{101}, std::numeric_limits<std::int64_t>::min()}) {
        SCOPED_TRACE(unit);
        TempDir dir;
        JclpntSetup setup;
        setup.units = {unit, 5};
        setup.args = {"a"};
        auto run = run_jclpnt(dir.path(), setup);
        EXPECT_EQ(run.result.exit_status, 2);
        EXPECT_NE(run.messages.find("\"a\""), std::string::npos) << run.messages;
    }
    TempDir dir;
    JclpntSetup setup;
    // Without arguments nothing is opened for these units, and the run succeeds. The fd table
    // holds the position in the request plus 2: -100 gives entry 100 the value 3, then 100 at the
    // second position replaces it with 4. The two numbers outside the table leave no entry.
    setup.units = {-100, 100, 101, std::numeric_limits<std::int64_t>::min()};
    auto run = run_jclpnt(dir.path(), setup);
    EXPECT_EQ(run.result.exit_status, 0);
    EXPECT_EQ(run.records["fd"], "100:4");
}

}  // namespace
