// How the process ends: output that cannot be written turns any end into
// the abnormal end, naming the file; the abnormal end and the end after an
// input/output error.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "io/unit.h"
#include "support/test_support.h"
#include "termination/xit.h"

using toolkit::abnormal_end;
using toolkit::end_process;
using toolkit::io_error_end;
using toolkit::xit;

namespace {

// A device on which every write fails for want of space.
constexpr const char* full_device = "/dev/full";

// Skipping in SetUp keeps the test body from running, also for the tests here that do not use the
// device. Each test gets its own fixture object and so its own directory.
class EndProcess : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(full_device)) GTEST_SKIP() << "no " << full_device;
    }
    support::TempDir dir;
};

TEST_F(EndProcess, ADatasetUnitThatCannotBeFlushedFailsTheRun) {
    auto r = support::run_in_child(
        [] {
            // A return from the body ends the child with status 0, so a failed connect shows up as
            // a mismatch with the expected 134.
            if (io::connect(4, full_device, io::Form::dataset, io::Position::start) != 0) return;
            // The result is not looked at here: the loss has to come out through xit.
            io::write_record(4, std::vector<std::int64_t>{1, 2, 3});
            xit("KELMAR", 0);
        },
        dir.path());
    EXPECT_EQ(r.exit_status, 134);
    EXPECT_NE(r.err.find(full_device), std::string::npos) << r.err;
    // The status line itself is still printed, and the failure reported
    // once only.
    EXPECT_NE(r.out.find("  END  KELMAR  "), std::string::npos) << r.out;
    // First and last occurrence coincide when the name appears once. They would also coincide if
    // it were absent, which the earlier check rules out.
    EXPECT_EQ(r.err.find(full_device), r.err.rfind(full_device)) << r.err;
}

TEST_F(EndProcess, AReportThatCannotBeWrittenFailsTheRun) {
    // The failed write must decide the exit status whichever code xit is given.
    for (std::int64_t n : {0, -101, -3}) {
        auto r = support::run_in_child(
            [n] {
                if (io::connect(6, full_device, io::Form::text, io::Position::end) != 0) return;
                io::write_line(6, " report line");
                xit("KELMAR", n);
            },
            dir.path());
        EXPECT_EQ(r.exit_status, 134) << n;
        EXPECT_NE(r.err.find(full_device), std::string::npos) << r.err;
        // Unit 6 is connected to the device, so the status line must not turn up on standard
        // output instead.
        EXPECT_EQ(r.out, "");
    }
}

// Both losses happen before the end: unit 12 is disconnected and unit 6 connected elsewhere, so at
// xit no unit is on the full device any more. The failures must have been remembered.
TEST_F(EndProcess, OutputLostByAUnitClosedEarlierFailsTheRun) {
    auto r = support::run_in_child(
        [] {
            if (io::connect(12, full_device, io::Form::text, io::Position::end) != 0) return;
            io::write_line(12, "lost");
            if (io::disconnect(12)) return;
            // The report moves from the full device to a file.
            if (io::connect(6, full_device, io::Form::text, io::Position::end) != 0) return;
            io::write_line(6, "lost as well");
            if (io::connect(6, "list", io::Form::text, io::Position::end) != 0) return;
            xit("KELMAR", 0);
        },
        dir.path());
    EXPECT_EQ(r.exit_status, 134);
    // Different first and last positions mean the device is named at least twice, as two units
    // lost output on it.
    EXPECT_NE(r.err.find(full_device), r.err.rfind(full_device)) << r.err;
    // The status line still reaches the report's new file; the 16 characters compared stop before
    // the part that follows END.
    EXPECT_EQ(support::read_file(dir / "list").substr(0, 16), "0--------  END  ");
}

TEST_F(EndProcess, EndProcessClosesEveryUnit) {
    auto r = support::run_in_child(
        [] {
            if (io::connect(12, "a.txt", io::Form::text, io::Position::start) != 0) return;
            io::write_line(12, "kept");
            // Unit 6 was not connected in this child, and its lines go to standard output.
            io::write_line(6, "on standard output");
            end_process(0);
        },
        dir.path());
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, "on standard output\n");
    EXPECT_EQ(r.err, "");
    // No disconnect was called, so the line is in the file because end_process wrote it out.
    // Status 0 alone would prove little, as an early return gives it too.
    EXPECT_EQ(support::read_file(dir / "a.txt"), "kept\n");
}

TEST_F(EndProcess, AbnormalEndFlushesUnitsWithoutAStatusLine) {
    auto r = support::run_in_child(
        [] {
            io::write_line(6, "before");
            abnormal_end();
        },
        dir.path());
    EXPECT_EQ(r.exit_status, 134);
    // 134 is thus a real exit status: the process was not ended by a signal, which would leave
    // `exit_status` at -1.
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.out, "before\n");
    EXPECT_NE(r.err, "");
}

TEST_F(EndProcess, InputOutputErrorEndsWithItsMessage) {
    auto r = support::run_in_child(
        [] {
            io::write_line(6, "before");
            io_error_end("UNIT 5: CANNOT READ Ftn_Unit_5");
        },
        dir.path());
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out, "before\n");
    // Compared whole: the message and a line end, with nothing added. The earlier line of unit 6
    // must still come out on standard output.
    EXPECT_EQ(r.err, "UNIT 5: CANNOT READ Ftn_Unit_5\n");
}

}  // namespace
