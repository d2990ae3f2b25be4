// Files that cannot be opened. A named file or a card-deck file ends the
// run at once with one message naming the file and the system's reason; a
// report file leaves the report on standard output with one warning.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include "jobctl/jclpnt_harness.h"

using jobctl_test::JclpntSetup;
using jobctl_test::listing;
using jobctl_test::run_jclpnt;
using jobctl_test::status_line;
using support::read_file;
using support::TempDir;

namespace {

struct UnopenableCase {
    const char* what;
    std::vector<std::string> args;
    std::string named;   // the file the message names
    std::string reason;  // the system's reason in it
    std::string files_left;
};

TEST(OpenFailures, ANamedFileThatCannotBeOpenedEndsTheRunNamingIt) {
    // The arguments are served in order and the run stops at the first that fails: t.d is created
    // before the bad name, p.d after it is not. "sub" is in each listing because the test makes
    // that directory itself.
    const std::vector<UnopenableCase> cases = {
        {"a directory for a dataset unit",
         {"t.d", "sub", "p.d"},
         "sub",
         "Is a directory",
         "sub t.d"},
        {"a path in a missing directory",
         {"t.d", "nodir/x.d", "p.d"},
         "nodir/x.d",
         "No such file or directory",
         "sub t.d"},
        {"a directory for the parameter input",
         {"input=sub", "t.d"},
         "sub",
         "Is a directory",
         "sub"},
        {"parameter input in a missing directory",
         {"a", "b", "c", "d", "nodir/cards"},
         "nodir/cards",
         "No such file or directory",
         "a b c d sub"},
    };
    for (const UnopenableCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::filesystem::create_directory(dir / "sub");
        JclpntSetup setup;
        setup.args = c.args;
        auto run = run_jclpnt(dir.path(), setup);
        // These failures end with status 2 and a message, unlike the codes passed to xit, which
        // give 134 and a status line.
        EXPECT_EQ(run.result.exit_status, 2);
        EXPECT_EQ(run.result.out, "");  // neither the line nor a status line
        EXPECT_EQ(std::count(run.messages.begin(), run.messages.end(), '\n'), 1) << run.messages;
        // With its quotation marks, the name matches only when the message gives it whole.
        EXPECT_NE(run.messages.find("\"" + c.named + "\""), std::string::npos) << run.messages;
        EXPECT_NE(run.messages.find(c.reason), std::string::npos) << run.messages;
        EXPECT_EQ(listing(dir.path()), c.files_left);
    }
}

TEST(OpenFailures, AFileWithoutPermissionEndsTheRunNamingIt) {
    // The super-user may open the file whatever its mode, so the expected failure would not occur.
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the super-user";
    TempDir dir;
    support::write_file(dir / "locked", "x");
    std::filesystem::permissions(dir / "locked", std::filesystem::perms::none);
    JclpntSetup setup;
    setup.args = {"locked", "p.d"};
    auto run = run_jclpnt(dir.path(), setup);
    EXPECT_EQ(run.result.exit_status, 2);
    EXPECT_NE(run.messages.find("\"locked\""), std::string::npos);
    EXPECT_NE(run.messages.find("Permission denied"), std::string::npos);
    // p.d comes after the locked file, so its absence shows that the run ended at the first
    // failure.
    EXPECT_FALSE(std::filesystem::exists(dir / "p.d"));
}

TEST(OpenFailures, ACardDeckFileThatCannotBeOpenedEndsTheRunNamingIt) {
    // A directory under the file's name makes the open fail for any user. No deck exists here, yet
    // each of the three names ends the run when blocked, so all three are opened even then.
    for (const char* blocked : {"Ftn_Unit_5", "Input_Cards", "Scratch"}) {
        SCOPED_TRACE(blocked);
        TempDir dir;
        std::filesystem::create_directory(dir / blocked);
        // Without arguments unit 5 has no named file and takes its cards from the deck, which is
        // what brings these files into play.
        auto run = run_jclpnt(dir.path(), JclpntSetup{});
        EXPECT_EQ(run.result.exit_status, 2);
        EXPECT_EQ(run.result.out, "0** kelmar\n");  // the line is printed before the deck
        EXPECT_EQ(std::count(run.messages.begin(), run.messages.end(), '\n'), 1) << run.messages;
        EXPECT_NE(run.messages.find(std::string("\"") + blocked + "\""), std::string::npos);
        EXPECT_NE(run.messages.find("Is a directory"), std::string::npos);
    }
}

TEST(OpenFailures, ADeckRemainderThatCannotBeWrittenLeavesTheDeckAsItWas) {
    TempDir dir;
    // The first section is the single card "a"; "b" and "c" after the *EOR line are the rest,
    // which goes to "Scratch".
    support::write_file(dir / "Input_Cards", "a\n*EOR\nb\nc\n");
    JclpntSetup setup;
    // Room for this program's card in "Ftn_Unit_5" (81 bytes), not for the
    // two cards of the rest in "Scratch" (a write beyond the limit fails as
    // on a full disk).
    setup.before = [] {
        ::signal(SIGXFSZ, SIG_IGN);
        // A card is 80 columns and a newline, so 81 bytes hold one card and the two of the rest
        // need 162. With SIGXFSZ at its default the child would be killed at the limit; ignored,
        // the write returns an error that the program can report. The limit is set in the child,
        // so the test process keeps its own.
        const rlimit room{81, 81};
        ::setrlimit(RLIMIT_FSIZE, &room);
    };
    auto run = run_jclpnt(dir.path(), setup);
    EXPECT_NE(run.result.exit_status, 0);
    EXPECT_NE(run.messages.find("\"Scratch\""), std::string::npos) << run.messages;
    // The deck must keep all its cards, the *EOR line included, so that a failed run loses nothing
    // of what later programs would read.
    EXPECT_EQ(read_file(dir / "Input_Cards"), "a\n*EOR\nb\nc\n");
}

TEST(OpenFailures, AReportFileThatCannotBeOpenedLeavesTheReportOnStandardOutput) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string named;
        std::string line;
    };
    // The third case shows that a failed second report file does not fall back to the first: the
    // report returns to standard output although "list" could be opened. In the second case the
    // names at units 5 and 6 are printed with their keywords, even though "sub" was refused.
    const std::vector<Case> cases = {
        {"output= in a missing directory",
         {"t.d", "output=nodir/list"},
         "nodir/list",
         "0** kelmar(t.d,output=nodir/list)"},
        {"a directory at the position of unit 6",
         {"a", "b", "c", "d", "e", "sub"},
         "sub",
         "0** kelmar(a,b,c,d,input=e,output=sub)"},
        {"a good report file, then a bad one",
         {"output=list", "output=sub"},
         "sub",
         "0** kelmar(output=list,output=sub)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::filesystem::create_directory(dir / "sub");
        JclpntSetup setup;
        setup.args = c.args;
        auto run = run_jclpnt(dir.path(), setup);
        // Unlike a dataset or card file, a report file that fails to open does not end the run:
        // jclpnt returns and the probe ends with status 0.
        EXPECT_EQ(run.result.exit_status, 0);
        // The line has the "0** " form of standard output, without the closing " **" of a report
        // file, so its form follows where the report really goes and not what was asked for.
        EXPECT_EQ(run.result.out, c.line + "\n" + status_line("PROBE", 0) + "\n");
        EXPECT_EQ(run.records["stdout"], "1");
        // The warning goes to standard error, so the report compared above stays free of it.
        EXPECT_EQ(std::count(run.messages.begin(), run.messages.end(), '\n'), 1) << run.messages;
        EXPECT_NE(run.messages.find("\"" + c.named + "\""), std::string::npos) << run.messages;
    }
}

}  // namespace
