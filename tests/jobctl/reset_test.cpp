// reset_process_records gives every process-wide record of the library its
// value at program start, after a run has changed them all.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "dataset/records.h"
#include "io/unit.h"
#include "jobctl/jobctl.h"
#include "packing/packing.h"
#include "support/test_support.h"

using namespace toolkit;

namespace {

// Serves as proof that the reset drops the exit handler: if end_process still ran it, the child
// would leave with status 99 and the final check for 0 would fail.
[[noreturn]] void never_called(int) { std::_Exit(99); }

TEST(Reset, EveryProcessWideRecordIsAsAtProgramStart) {
    support::TempDir dir;
    auto r = support::run_in_child(
        [] {
            const char* argv[] = {"kelmar", "a.d"};
            set_command_line(2, argv);
            io::connect(30, "a.d", io::Form::dataset, io::Position::start);
            // The first label word also fills machtyp and marks nc4to8_state, so this one call
            // changes two of the records compared below.
            nc4to8("GRID");
            recpk2_flags = {-1, -1};
            recput_jbuf.fill(7);
            fbuffin_jbuf.fill(7);
            filev_kbuf.fill(7);
            jclpntu.iua[1] = 5;
            jclpntu.iust[5] = -1;
            jclpntc.fd[5] = 3;
            jclpntp.appndmd = true;
            jclpnta.arg[1][0] = 'x';
            jclpntd.ldir = true;
            jclpntr.stdout_unit = false;
            set_exit_handler(never_called);
            io::keep_unwritten_results();

            // Each record compared below holds a changed value by now, so one that the reset
            // passes over turns start false.
            reset_process_records();
            bool start = !io::connected(30) && machtyp.machine == 0 && machtyp.intsize == 0 &&
                         nc4to8_state.iflag == 0 && recpk2_flags.ipkgt4 == 0 &&
                         recpk2_flags.ipk3wr == 0 && recput_jbuf == decltype(recput_jbuf){} &&
                         fbuffin_jbuf == decltype(fbuffin_jbuf){} &&
                         filev_kbuf == decltype(filev_kbuf){} && jclpntu.iua[1] == 0 &&
                         jclpntu.iust[5] == 0 && jclpntc.fd[5] == 0 && !jclpntp.appndmd &&
                         jclpnta.arg[1] == blank_text128 && !jclpntd.ldir && jclpntr.stdout_unit &&
                         command_argument_count() == 0;
            // A result closed without a write holds nothing again.
            support::write_file("b.d", "earlier");
            // The file already holds text, so an empty file after the close shows that
            // keep_unwritten_results no longer applies.
            io::connect(31, "b.d", io::Form::dataset, io::Position::start);
            io::hold_as_result(31);
            io::disconnect(31);
            start = start && support::read_file("b.d").empty();
            // The verdict goes out as text because a failed expectation inside the child would not
            // reach the parent's test result.
            std::printf(start ? "as at start\n" : "left changed\n");
            std::fflush(stdout);
            end_process(0);  // with the exit handler gone, the plain exit
        },
        dir.path());
    EXPECT_EQ(r.out, "as at start\n");
    EXPECT_EQ(r.exit_status, 0);
}

}  // namespace
