// KELMAR run in a child process with one system call of the unit layer
// failing: the N-th open, read, write, ftruncate, close or fstat, for every
// N from the first call until a run makes fewer calls than N. Every run must
// end without a signal, with a status of the program's rules, and tell the
// truth: a run that ends with status 0 wrote exactly what an unhindered run
// writes; any other run left at most the start of it in the result file, and
// every field its report counts as saved is whole on disk. A read refused
// during the level inventory ends the run (KELMAR -12) before a level is
// chosen from the levels listed so far. An interrupted call (EINTR) is
// tried again, so that the run is the unhindered one.
#include "support/fault_seam.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/job.h"
#include "driver/kelmar.h"
#include "jobctl/jobctl.h"

using toolkit::reset_process_records;
using toolkit::set_command_line;
using toolkit::set_exit_handler;

namespace {

namespace fs = std::filesystem;
using support::Call;
using support::Failing;
using support::FaultSeam;

const std::vector<std::string> job_args = {"t.d", "lnsp.d", "phis.d", "pmsl.d", "card"};

const FaultSeam* active_seam = nullptr;

// The warning of the level inventory's reader after a read the system refused.
const std::string inventory_warning = "WARNING: ERROR OCCURRED DURING READ";

// The end of the run in the child: says on standard error whether the seam
// made a call fail, then ends the process as the program would.
[[noreturn]] void end_telling(int status) {
    if (active_seam && active_seam->fired()) {
        static const char said[] = "[a call was made to fail]\n";
        [[maybe_unused]] ssize_t ignored = ::write(STDERR_FILENO, said, sizeof said - 1);
    }
    std::_Exit(status);
}

// The program run in a child process in `dir`, with `fault` (when given)
// making a call fail, over an earlier result `earlier` (none when empty).
struct Fault {
    Call call;
    std::int64_t nth;
    int err;
    Failing how;
};
support::RunResult run_job(const support::TempDir& dir, const Fault* fault,
                           const std::string& earlier = "") {
    std::error_code ignored;
    fs::remove(dir / "pmsl.d", ignored);
    if (!earlier.empty()) support::write_file(dir / "pmsl.d", earlier);
    return support::run_in_child(
        [fault] {
            reset_process_records();
            static std::vector<std::string> args;
            args = job_args;
            args.insert(args.begin(), "kelmar");
            std::vector<const char*> argv;
            for (const std::string& a : args) argv.push_back(a.c_str());
            set_command_line(static_cast<int>(argv.size()), argv.data());
            if (fault) {
                static FaultSeam* seam = nullptr;
                seam = new FaultSeam(fault->call, fault->nth, fault->err, fault->how);
                active_seam = seam;
            }
            set_exit_handler(end_telling);
            kelmar();
        },
        dir.path(), 20);
}

// The number in the report's "n FIELDS SAVED" line, or 0 without one.
std::int64_t fields_reported(const std::string& out) {
    const std::size_t at = out.find(" FIELDS SAVED");
    if (at == std::string::npos) return 0;
    const std::size_t from = out.rfind('0', at - 5);
    return std::stoll(out.substr(from + 1, at - from - 1));
}

// Whole entries (label record and data record) at the start of a result.
std::int64_t whole_entries(const std::string& bytes) {
    std::size_t at = 0, records = 0;
    while (at + 4 <= bytes.size()) {
        std::uint32_t n = 0;
        for (std::size_t i = 0; i < 4; ++i)
            n = (n << 8) | static_cast<unsigned char>(bytes[at + i]);
        if (at + 8 + n > bytes.size()) break;
        at += 8 + n;
        ++records;
    }
    return static_cast<std::int64_t>(records / 2);
}

struct SeamCase {
    Call call;
    int err;
    Failing how;
    // The run writes over an earlier, longer result: the file is cut only
    // where there is something to cut, so truncation is met only then.
    bool over_longer_result = false;
};

void PrintTo(const SeamCase& c, std::ostream* os) {
    *os << support::call_name(c.call) << " failing with " << std::strerror(c.err)
        << (c.how == Failing::once ? ", once" : ", then on");
}

class FaultSeamJob : public ::testing::TestWithParam<SeamCase> {};

TEST_P(FaultSeamJob, EveryCallFailingInTurnEndsTruthfully) {
    support::TempDir dir;
    job::TwoStepInputs().write(dir);
    const support::RunResult unhindered = run_job(dir, nullptr);
    ASSERT_EQ(unhindered.exit_status, 0) << unhindered.out << unhindered.err;
    const std::string result = support::read_file(dir / "pmsl.d");
    ASSERT_EQ(whole_entries(result), 2);

    const SeamCase c = GetParam();
    // An earlier result: this run's entries and one more. A run whose cut
    // of it failed leaves this run's bytes followed by its tail.
    const std::string earlier =
        c.over_longer_result ? result + result.substr(0, result.size() / 2) : "";
    const std::string meant = c.over_longer_result ? earlier : result;
    std::int64_t failed_runs = 0, inventory_ends = 0;
    bool passed = false;
    for (std::int64_t n = 1; n <= 400 && !passed; ++n) {
        SCOPED_TRACE(std::string(support::call_name(c.call)) + " " + std::to_string(n) +
                     " failing with " + std::strerror(c.err));
        const Fault fault{c.call, n, c.err, c.how};
        const support::RunResult r = run_job(dir, &fault, earlier);
        ASSERT_FALSE(r.timed_out);
        ASSERT_EQ(r.signal, 0) << r.err;
        const bool fired = r.err.find("[a call was made to fail]") != std::string::npos;
        const std::string written =
            fs::exists(dir / "pmsl.d") ? support::read_file(dir / "pmsl.d") : "";
        if (r.out.find(inventory_warning) != std::string::npos) {
            // The level inventory was cut short by the refused read: the
            // run ends there, naming the file, and writes nothing.
            ++inventory_ends;
            EXPECT_EQ(r.exit_status, 134);
            EXPECT_NE(r.out.find(job::status_line("KELMAR", -12)), std::string::npos) << r.out;
            EXPECT_NE(r.err.find("kelmar: t.d (unit 1) could not be read through its first step"),
                      std::string::npos)
                << r.err;
            EXPECT_EQ(written, meant.substr(0, written.size()));
            EXPECT_EQ(whole_entries(written), 0);
        } else if (r.exit_status == 0) {
            EXPECT_EQ(r.out, unhindered.out);
            EXPECT_EQ(written, result);
        } else {
            ++failed_runs;
            EXPECT_TRUE(r.exit_status == 134 || r.exit_status == 2) << r.exit_status;
            EXPECT_EQ(written, meant.substr(0, written.size())) << "bytes the run never meant";
            EXPECT_GE(whole_entries(written), fields_reported(r.out)) << r.out;
            EXPECT_NE(r.err, "") << "a failed run says why";
        }
        if (c.err == EINTR) {
            EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
        }
        passed = !fired;
        if (!fired) {
            EXPECT_EQ(r.exit_status, 0);
        }
    }
    EXPECT_TRUE(passed) << "the job makes more than 400 such calls";
    if (c.err != EINTR) {
        EXPECT_GT(failed_runs + inventory_ends, 0) << "no failing call was noticed";
    }
    if (c.call == Call::read && c.err == EIO) {
        EXPECT_GT(inventory_ends, 0) << "no read of the level inventory was refused";
    }
}

INSTANTIATE_TEST_SUITE_P(Calls, FaultSeamJob,
                         ::testing::Values(SeamCase{Call::read, EIO, Failing::once},
                                           SeamCase{Call::read, EIO, Failing::from_then_on},
                                           SeamCase{Call::write, EIO, Failing::once},
                                           SeamCase{Call::write, ENOSPC, Failing::cut_then_on},
                                           SeamCase{Call::open, EACCES, Failing::once},
                                           SeamCase{Call::ftruncate, EIO, Failing::once, true},
                                           SeamCase{Call::close, EIO, Failing::once},
                                           SeamCase{Call::fstat, EIO, Failing::once},
                                           SeamCase{Call::read, EINTR, Failing::once},
                                           SeamCase{Call::write, EINTR, Failing::once},
                                           SeamCase{Call::open, EINTR, Failing::once},
                                           SeamCase{Call::ftruncate, EINTR, Failing::once, true}),
                         [](const auto& info) {
                             const SeamCase& c = info.param;
                             std::string name = support::call_name(c.call);
                             name += c.err == EINTR    ? "Interrupted"
                                     : c.err == ENOSPC ? "NoSpaceInsideARecord"
                                     : c.err == EACCES ? "Refused"
                                                       : "IoError";
                             if (c.how == Failing::from_then_on) name += "FromThenOn";
                             return name;
                         });

}  // namespace
