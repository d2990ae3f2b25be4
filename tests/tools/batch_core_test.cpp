// kelmar-batch's core, tested as a library: the status file written whole
// or the failure reported (a write and a rename failed through the fault
// seam), a child's set-up step that fails reported with its errno, a Slurm
// command that hangs stopped at its time limit with its whole process
// group, and the small rules (model files by their first bytes, warning
// lines, what a run's outcome is).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/fault_seam.h"
#include "support/test_support.h"
#include "tools/batch/batch.h"

namespace {

namespace fs = std::filesystem;
using support::Call;
using support::FaultSeam;
using support::read_file;
using support::TempDir;
using support::write_file;

struct SeamCase {
    Call call;
    int err;
    std::string says;  // the start of the reported failure
};

// A status that cannot be written leaves the older one whole, no partial
// file, and a message naming the call, the file and the errno.
TEST(BatchRecord, AFailedWriteOrRenameIsReportedAndTheOldStatusKept) {
    const std::vector<SeamCase> cases = {
        {Call::open, EACCES, "open "},
        {Call::write, ENOSPC, "write "},
        {Call::close, EIO, "close "},
        {Call::rename, EXDEV, "rename "},
    };
    for (const SeamCase& c : cases) {
        TempDir dir;
        write_file(dir / "status", "134\n");
        write_file(dir / "identity", "line a t l p c\n");
        std::string error;
        bool recorded = false;
        {
            // The seconds are written first, the status second: the second
            // call of its kind is the status's.
            FaultSeam seam(c.call, 2, c.err);
            recorded = batch::record_finish(dir.path(), 0, 1.5, error);
            EXPECT_TRUE(seam.fired()) << support::call_name(c.call);
        }
        EXPECT_FALSE(recorded) << support::call_name(c.call);
        EXPECT_TRUE(error.starts_with(c.says)) << error;
        EXPECT_NE(error.find((dir / "status").string()), std::string::npos) << error;
        EXPECT_NE(error.find(std::strerror(c.err)), std::string::npos) << error;
        EXPECT_EQ(read_file(dir / "status"), "134\n") << support::call_name(c.call);
        EXPECT_FALSE(fs::exists(dir / "status.partial")) << support::call_name(c.call);
    }
}

TEST(BatchRecord, TheStatusHoldsTheExitStatusThenTheRunsIdentity) {
    TempDir dir;
    write_file(dir / "identity", "line a t l p c\ninput 3 1.000000000 /x\n");
    std::string error;
    ASSERT_TRUE(batch::record_finish(dir.path(), 134, 0.25, error)) << error;
    EXPECT_EQ(read_file(dir / "status"), "134\nline a t l p c\ninput 3 1.000000000 /x\n");
    EXPECT_EQ(read_file(dir / "seconds"), "0.250\n");
    const batch::Outcome o = batch::read_outcome(dir.path());
    EXPECT_TRUE(o.finished);
    EXPECT_EQ(o.exit_status, 134);
    EXPECT_EQ(o.identity, "line a t l p c\ninput 3 1.000000000 /x\n");
}

// A step of the child's set-up that fails comes back with its errno, and
// no child is left.
TEST(BatchSpawn, AFailedSetUpStepIsReportedWithItsErrno) {
    TempDir dir;
    fs::create_directory(dir / "sub");
    struct Case {
        batch::Child child;
        std::string says;
    };
    const std::vector<Case> cases = {
        {{"true", {"true"}, (dir / "gone").string(), "/dev/null", "/dev/null"},
         "cannot start true: cannot enter " + (dir / "gone").string() + ": No such file"},
        {{"true", {"true"}, "", (dir / "sub").string(), "/dev/null"},
         "cannot start true: cannot open its standard output " + (dir / "sub").string() +
             ": Is a directory"},
        {{"true", {"true"}, "", "/dev/null", (dir / "no" / "err").string()},
         "cannot start true: cannot open its standard error " + (dir / "no" / "err").string() +
             ": No such file"},
        {{(dir / "sub").string(), {"x"}, "", "/dev/null", "/dev/null"},
         "cannot start " + (dir / "sub").string() + ": cannot execute it: Permission denied"},
        {{"no-such-program-anywhere", {"x"}, "", "/dev/null", "/dev/null"},
         "cannot start no-such-program-anywhere: not found on the command search path"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(batch::spawn(c.child, error), -1) << c.says;
        EXPECT_TRUE(error.starts_with(c.says)) << error;
    }
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);  // no child left to reap
    EXPECT_EQ(errno, ECHILD);
}

TEST(BatchSpawn, CapturedOutputAndExitStatus) {
    const batch::Captured c =
        batch::run_captured({"sh", "-c", "echo out; echo err >&2; exit 3"}, 30);
    EXPECT_EQ(c.status, 3);
    EXPECT_FALSE(c.timed_out);
    EXPECT_EQ(c.out, "out\n");
    EXPECT_EQ(c.err, "err\n");
}

// A command that hangs (here a shell waiting on a child of its own, which
// holds the pipes open too) is stopped at its limit, group and all.
TEST(BatchSpawn, AHangingCommandIsStoppedAtItsTimeLimit) {
    const batch::Captured c = batch::run_captured({"sh", "-c", "sleep 300; echo late"}, 1);
    EXPECT_TRUE(c.timed_out);
    EXPECT_EQ(c.status, -1);
    EXPECT_EQ(c.err, "sh gave no answer within 1 s");
    EXPECT_EQ(c.out, "");
}

TEST(BatchKind, ModelFilesAreKnownByTheirFirstBytes) {
    struct Case {
        std::string bytes;
        batch::Kind kind;
    };
    const std::vector<Case> cases = {
        {std::string("CDF\x01\0\0\0\0", 8), batch::Kind::netcdf},
        {std::string("CDF\x02\0\0\0\0", 8), batch::Kind::netcdf},
        {"\x89HDF\r\n\x1a\n", batch::Kind::netcdf},
        {"GRIB\0\0\0\x01", batch::Kind::grib},
        {"CDF\x03", batch::Kind::other},
        {"GRI", batch::Kind::other},
        {"", batch::Kind::other},
        {std::string("\0\0\0\x40", 4), batch::Kind::other},  // a dataset file's first count
    };
    TempDir dir;
    for (const Case& c : cases) {
        write_file(dir / "f", c.bytes);
        EXPECT_EQ(batch::kind_of(dir / "f"), c.kind) << c.bytes;
    }
    EXPECT_EQ(batch::kind_of(dir / "missing"), batch::Kind::other);
    // A pipe is not opened (that would wait for a writer): it is no model file.
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0644), 0);
    EXPECT_EQ(batch::kind_of(dir / "pipe"), batch::Kind::other);
}

TEST(BatchOutcome, WarningLinesAndWhatCountsAsPassed) {
    for (const char* line : {"*** WARNING *** KELMAR: THE LAPSE RATE GAM = 0.500E+02 K/M",
                             "  *** WARNING *** KELMAR: STEP 1", "kelmar-model: warning: PHIS"})
        EXPECT_TRUE(batch::warning_line(line)) << line;
    for (const char* line : {"", "kelmar: lnsp.d (unit 2) holds no LNSP record",
                             "a note: warning: not a program's line", "WARNING"})
        EXPECT_FALSE(batch::warning_line(line)) << line;

    struct Case {
        int exit_status;
        std::optional<std::int64_t> fields;
        std::int64_t warnings;
        bool strict;
        std::string word;
    };
    const std::vector<Case> cases = {
        {0, 3, 0, false, "ok"},
        {0, 3, 2, false, "ok"},
        {0, 3, 2, true, "warnings"},
        {0, 0, 0, false, "no-field"},
        {0, 0, 1, true, "no-field"},
        {134, 0, 0, false, "failed"},
        {2, std::nullopt, 0, false, "failed"},
        {0, std::nullopt, 0, false, "ok"},
    };
    for (const Case& c : cases) {
        batch::Outcome o;
        o.finished = true;
        o.exit_status = c.exit_status;
        o.fields = c.fields;
        o.warnings = c.warnings;
        EXPECT_EQ(batch::outcome_word(o, c.strict), c.word) << c.exit_status << " " << c.warnings;
        EXPECT_EQ(batch::passed(o, c.strict), c.word == "ok");
    }
}

// The lock: a second taker is refused naming the holder; a file system
// without flock leaves the runner unheld with a warning; another failure
// of flock is an error with its errno.
TEST(BatchLockCore, RefusedHeldOrUnheldByWhatFlockSays) {
    TempDir dir;
    std::string error, warning;
    ASSERT_TRUE(batch::lock_workdir(dir.path(), error, warning)) << error;
    EXPECT_EQ(warning, "");
    EXPECT_EQ(read_file(dir / ".kelmar-batch" / "lock"), std::to_string(getpid()) + "\n");
    struct Case {
        int err;
        bool taken;
        std::string says;
    };
    TempDir other;
    const std::vector<Case> cases = {
        {ENOSYS, true,
         "cannot be locked (Function not implemented): nothing keeps a second runner"},
        {ENOLCK, true, "cannot be locked (No locks available)"},
        {EBADF, false,
         "cannot lock " + (other / ".kelmar-batch" / "lock").string() + ": Bad file descriptor"},
    };
    for (const Case& c : cases) {
        error.clear();
        warning.clear();
        FaultSeam seam(Call::flock, 1, c.err);
        EXPECT_EQ(batch::lock_workdir(other.path(), error, warning), c.taken) << c.err;
        EXPECT_NE((c.taken ? warning : error).find(c.says), std::string::npos) << error << warning;
    }
}

}  // namespace
