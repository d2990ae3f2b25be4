// The output directory test: chkfldr, a stand-in of the job environment's
// command found through PATH, leaves ".tmp_dirtst" with the directory name
// on its first line exactly when the directory is to be used.
#include <gtest/gtest.h>

#include <cstdlib>

#include "jobctl/jclpnt_harness.h"
#include "jobctl/jobctl.h"
#include "jobctl/text128.h"

using toolkit::dirtst;
using toolkit::Text128;
using toolkit::to_text128;

using jobctl_test::JclpntSetup;
using jobctl_test::listing;
using jobctl_test::run_jclpnt;
using jobctl_test::write_chkfldr;
using support::read_file;
using support::TempDir;

namespace {

// The answer has a value only when dirtst returned in the child. A run that ended inside dirtst
// wrote none, and then only the exit status and standard error count.
struct DirtstResult {
    support::RunResult run;
    std::string answer;  // "ldir lendir [dirnam]"
};

// Runs dirtst on `candidate` in the child with `bin` in front of PATH;
// dirnam starts as "untouched" and ldir as true.
DirtstResult dirtst_in_child(const TempDir& dir, const std::filesystem::path& bin,
                             const std::string& candidate) {
    DirtstResult result;
    // PATH and the working directory change in the child alone, and its variables do not come back
    // to the test, so the outcome travels through a file in dir.
    result.run = support::run_in_child(
        [&] {
            ::setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
            // The starting values differ from what a failed test leaves in ldir and lendir, so an
            // output that dirtst forgot to set shows up, and "untouched" shows whether the name
            // was written.
            Text128 dirnam = to_text128("untouched");
            bool ldir = true;
            std::int64_t lendir = -1;
            dirtst(to_text128(candidate), ldir, lendir, dirnam);
            std::string answer = std::string(ldir ? "1 " : "0 ") + std::to_string(lendir) + " [" +
                                 std::string(dirnam.data(), dirnam.size()) + "]";
            support::write_file("answer", answer);
        },
        dir.path());
    result.answer = read_file(dir / "answer");
    // The answer is removed so that a later listing of dir holds only what the test, dirtst and
    // chkfldr left there. Removing a file that does not exist is no error here.
    std::filesystem::remove(dir / "answer");
    return result;
}

// The whole 128-character field goes between the brackets, so the comparison covers the fill after
// a short name too.
std::string shown(std::string_view name) {
    return "[" + std::string(to_text128(name).data(), 128) + "]";
}

TEST(Dirtst, NoAnswerFileIsAFailedTestThatChangesNothing) {
    TempDir dir, bin;
    // chkfldr ends with status 0 here and the test still fails: the answer file decides, not the
    // exit status.
    write_chkfldr(bin.path(), "exit 0");
    support::write_file(dir / "keep", "kept");
    auto r = dirtst_in_child(dir, bin.path(), "out dir;$(touch pwned)");
    // The length is set even on failure: 22 is that of the candidate, while the name keeps its old
    // value.
    EXPECT_EQ(r.answer, "0 22 " + shown("untouched"));
    // The name reached chkfldr as one argument, never read by a shell.
    EXPECT_EQ(read_file(dir / "chkfldr.args"), "out dir;$(touch pwned)\n.tmp_dirtst\n");
    // A shell expanding the name would have left a file "pwned" in this listing.
    EXPECT_EQ(listing(dir.path()), "chkfldr.args keep");
    EXPECT_EQ(r.run.err, "");
}

TEST(Dirtst, WithoutChkfldrTheTestFails) {
    TempDir dir, bin;
    auto r = dirtst_in_child(dir, bin.path(), "out");
    EXPECT_EQ(r.run.exit_status, 0);
    EXPECT_EQ(r.answer, "0 3 " + shown("untouched"));
}

TEST(Dirtst, TheFirstLineOfTheAnswerIsTheNameAndTheAnswerIsRemoved) {
    struct Case {
        const char* what;
        std::string written;  // what chkfldr leaves in .tmp_dirtst
        std::string answer;
    };
    const std::string l200 = std::string(100, 'a') + std::string(100, 'b');
    // Cut to 128 characters this is 127 times c and one blank. The blank does not count, so the
    // length is 127, whereas l200 fills the field with 100 a and 28 b and gives 128.
    const std::string blank128 = std::string(127, 'c') + " " + std::string(72, 'd');
    const std::vector<Case> cases = {
        {"a plain name", "/data/out\n", "1 9 " + shown("/data/out")},
        {"several lines", "first\nsecond\nthird\n", "1 5 " + shown("first")},
        {"200 characters", l200 + "\n", "1 128 " + shown(l200)},
        {"the 128th character blank", blank128 + "\n", "1 127 " + shown(blank128)},
        {"an empty first line", "\nsecond\n", "1 0 " + shown("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir, bin;
        support::write_file(bin / "answer.txt", c.written);
        // The second argument is the name of the answer file. Copying from a prepared file keeps
        // the line ends exactly as each case has them.
        write_chkfldr(bin.path(), "cat '" + (bin / "answer.txt").string() + "' > \"$2\"");
        auto r = dirtst_in_child(dir, bin.path(), "out");
        EXPECT_EQ(r.answer, c.answer);
        EXPECT_FALSE(std::filesystem::exists(dir / ".tmp_dirtst"));
    }
}

TEST(Dirtst, AnAnswerFileWithoutAnyLineEndsTheRun) {
    TempDir dir, bin;
    // This makes a file of no bytes, unlike the case of an empty first line, which has a line to
    // read and passes with length 0.
    write_chkfldr(bin.path(), ": > \"$2\"");
    auto r = dirtst_in_child(dir, bin.path(), "out");
    EXPECT_EQ(r.run.exit_status, 2);
    EXPECT_NE(r.run.err.find(".tmp_dirtst"), std::string::npos);
}

TEST(Dirtst, UnderTheDirectorySwitchTheFirstArgumentIsTheDirectory) {
    struct Case {
        const char* what;
        std::string chkfldr;
        std::string units, iust, dir_record;
        std::string files;  // the working directory afterwards
    };
    // An accepted directory leaves unit 1 without a file, and "lnsp.d" stays on unit 2 instead of
    // moving up. After a failed test "out" is an ordinary file name again, on unit 1, and so
    // appears among the files.
    const std::vector<Case> cases = {
        {"the test succeeds", "echo /runs/out > \"$2\"", "2=lnsp.d 5=Ftn_Unit_5",
         "1:+1 2:+1 5:-1 6:-1", "1 9 /runs/out",
         "Ftn_Unit_5 Input_Cards Scratch chkfldr.args lnsp.d"},
        {"the test fails", "exit 1", "1=out 2=lnsp.d 5=Ftn_Unit_5", "1:+1 2:+1 5:-1 6:-1", "0 3 ",
         "Ftn_Unit_5 Input_Cards Scratch chkfldr.args lnsp.d out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir, bin;
        write_chkfldr(bin.path(), c.chkfldr);
        JclpntSetup setup;
        setup.ldir = true;
        setup.chkfldr_dir = bin.path();
        setup.args = {"out", "lnsp.d"};
        auto run = run_jclpnt(dir.path(), setup);
        ASSERT_EQ(run.result.exit_status, 0) << run.result.err;
        EXPECT_EQ(run.records["units"], c.units);
        EXPECT_EQ(run.records["iua"], "5 6 1 2");
        EXPECT_EQ(run.records["iust"], c.iust);
        EXPECT_EQ(run.records["dir"], c.dir_record);
        // No deck was put in the directory, yet the hand-over leaves an empty "Input_Cards",
        // "Ftn_Unit_5" and "Scratch".
        EXPECT_EQ(listing(dir.path()), c.files);
        EXPECT_EQ(read_file(dir / "chkfldr.args"), "out\n.tmp_dirtst\n");
        // The first line of output shows the arguments as given in both cases, not the name that
        // chkfldr answered.
        EXPECT_EQ(run.result.out.substr(0, run.result.out.find('\n')), "0** kelmar(out,lnsp.d)");
    }
}

}  // namespace
