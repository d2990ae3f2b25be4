// The status line and exit status of xit, run in a child process whose
// standard output is unit 6.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "io/unit.h"
#include "support/test_support.h"
#include "termination/xit.h"

using toolkit::xit;

namespace {

// Builds the expected line without its newline. name8 and code8 must already be eight characters
// wide: 1 + 8 + 7 + 8 + 72 + 8 makes the 104 columns.
std::string status_line(const std::string& name8, char filler, const std::string& code8) {
    const std::string fill(8, filler);
    std::string line = "0" + fill + "  END  " + name8;
    for (int i = 0; i < 9; ++i) line += fill;
    return line + code8;
}

// The two lines are spelled out in full here, so this test does not rest on status_line, which the
// later ones use to build what they expect.
TEST(Xit, NormalEndAndFailedEndOfARun) {
    support::TempDir dir;
    auto normal = support::run_in_child([] { xit("KELMAR", 0); }, dir.path());
    EXPECT_EQ(normal.out,
              "0--------  END  KELMAR  --------------------------------------------------------"
              "----------------       0\n");
    EXPECT_EQ(normal.exit_status, 0);
    EXPECT_EQ(normal.err, "");

    auto failed = support::run_in_child([] { xit("RECPUT", -1); }, dir.path());
    EXPECT_EQ(failed.out,
              "0********  END  RECPUT  ********************************************************"
              "****************      -1\n");
    EXPECT_EQ(failed.exit_status, 134);
    EXPECT_NE(failed.err, "");
}

TEST(Xit, NamesCodesAndExitStatuses) {
    // `line` is the expected output without its newline, and `notice` says whether anything is
    // expected on standard error.
    struct Case {
        const char* name;
        std::int64_t n;
        std::string line;
        int status;
        bool notice;
    };
    // Names are cut or padded to eight characters, and a code too wide for eight columns prints as
    // asterisks. The filler follows the sign of the code, but the exit status follows its range:
    // -1, -99 and -100 give 134 and a notice, while -101 still prints asterisks as filler yet
    // exits 0 without a notice.
    const std::vector<Case> cases = {
        {"FBUFFIN", -1, status_line("FBUFFIN ", '*', "      -1"), 134, true},
        {"LONGERNAME", 3, status_line("LONGERNA", '-', "       3"), 0, false},
        {"ABCDEFGH", 0, status_line("ABCDEFGH", '-', "       0"), 0, false},
        {"", 0, status_line("        ", '-', "       0"), 0, false},
        {"KELMAR", 12345678, status_line("KELMAR  ", '-', "12345678"), 0, false},
        {"KELMAR", 123456789, status_line("KELMAR  ", '-', "********"), 0, false},
        {"KELMAR", -99, status_line("KELMAR  ", '*', "     -99"), 134, true},
        {"PAVODL", -100, status_line("PAVODL  ", '*', "    -100"), 134, true},
        {"PAVODL", -101, status_line("PAVODL  ", '*', "    -101"), 0, false},
        {"PAVODL", -123456789, status_line("PAVODL  ", '*', "********"), 0, false},
    };
    support::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.n));
        // xit ends the process it is called in, so each case needs a child of its own.
        auto r = support::run_in_child([&] { xit(c.name, c.n); }, dir.path());
        EXPECT_EQ(r.out, c.line + "\n");
        // Checks the expectation itself: a name or code of the wrong width in the table above
        // shows up here.
        EXPECT_EQ(c.line.size(), 104u);
        EXPECT_EQ(r.exit_status, c.status);
        // The 134 is an ordinary exit status; the child was not ended by a signal.
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(!r.err.empty(), c.notice) << r.err;
    }
}

TEST(Xit, TheStatusLineEndsAReportFile) {
    support::TempDir dir;
    support::write_file(dir / "list", "earlier run\n");
    // Both runs add to the same file, so the order 0, then -4 is the order of the lines expected
    // at the end.
    for (std::int64_t n : {0, -4}) {
        auto r = support::run_in_child(
            [n] {
                // If the connection fails the child returns without writing, and the comparison of
                // the file below fails for want of its lines.
                if (io::connect(6, "list", io::Form::text, io::Position::end) != 0) return;
                io::write_line(6, " report line");
                xit("KELMAR", n);
            },
            dir.path());
        EXPECT_EQ(r.exit_status, n == 0 ? 0 : 134);
        // Unit 6 is now the file, so nothing may reach standard output, the status line included.
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(support::read_file(dir / "list"),
              "earlier run\n report line\n" + status_line("KELMAR  ", '-', "       0") +
                  "\n report line\n" + status_line("KELMAR  ", '*', "      -4") + "\n");
}

// The child does not close unit 4 itself: the record has to be whole in the file although xit ends
// the process straight after the write.
TEST(Xit, RecordsWrittenBeforeTheEndAreComplete) {
    support::TempDir dir;
    auto r = support::run_in_child(
        [] {
            if (io::connect(4, "pmsl.d", io::Form::dataset, io::Position::start) != 0) return;
            io::write_record(4, std::vector<std::int64_t>{1, 2});
            xit("RECPUT", -2);
        },
        dir.path());
    EXPECT_EQ(r.exit_status, 134);
    // Each value is expected as eight bytes with the highest first, so 1 is seven zero bytes and
    // then a 1.
    EXPECT_EQ(support::read_file(dir / "pmsl.d"),
              support::framed(std::string(7, '\0') + "\1" + std::string(7, '\0') + "\2"));
}

// A program that is not kelmar takes the end over before anything is
// printed: its handler gets the routine's name and code, and no status
// line or notice appears; without a handler the status line is back.
TEST(Xit, AHandlerEndsTheRunBeforeTheStatusLine) {
    support::TempDir dir;
    auto handled = support::run_in_child(
        [] {
            toolkit::set_xit_handler([](std::string_view name, std::int64_t n) {
                const std::string line =
                    "handled " + std::string(name) + " " + std::to_string(n) + "\n";
                (void)!::write(2, line.data(), line.size());
                ::_exit(7);
            });
            xit("RECPUT", -2);
        },
        dir.path());
    // 7 comes from the handler's own _exit. Had xit gone on by itself, the status would be 134, as
    // in the second half of the test.
    EXPECT_EQ(handled.exit_status, 7);
    EXPECT_EQ(handled.out, "");
    EXPECT_EQ(handled.err, "handled RECPUT -2\n");
    auto restored = support::run_in_child(
        [] {
            // A handler is set first so that nullptr has something to remove: were it still in
            // force, the child would exit with 7 and print no status line.
            toolkit::set_xit_handler([](std::string_view, std::int64_t) { ::_exit(7); });
            toolkit::set_xit_handler(nullptr);
            xit("RECPUT", -2);
        },
        dir.path());
    EXPECT_EQ(restored.exit_status, 134);
    EXPECT_EQ(restored.out, status_line("RECPUT  ", '*', "      -2") + "\n");
}

}  // namespace
