// KELMAR asked to stop by a termination signal (SIGTERM, SIGINT, SIGHUP),
// as a batch system or an operator stops a job: the run ends through the
// status line with the code of its own (KELMAR -11), the units flushed and
// the report kept, exit status 134; and promptly, even while it waits for
// a pipe that gives nothing or for the card deck that another run holds.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "driver/job.h"

namespace {

namespace fs = std::filesystem;

// True once process `pid` holds a descriptor on `file`.
bool holds(pid_t pid, const fs::path& file) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* d = ::opendir(fds.c_str());
    if (!d) return false;
    bool found = false;
    while (dirent* e = ::readdir(d)) {
        char target[4096];
        const std::string link = fds + "/" + e->d_name;
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == file.string())
            found = true;
    }
    ::closedir(d);
    return found;
}

// True while process `pid` is inside system call `call` (a number of
// <sys/syscall.h>), as /proc tells it.
bool inside_call(pid_t pid, long call) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    return (in >> number) && number == call;
}

// Runs kelmar in dir and sends it `sig` once it holds a descriptor on
// `waits_on` and is blocked in system call `call` there, from a helper
// process forked before the program starts; a signal sent earlier would be
// acted on at an earlier unit operation. The helper gives up after ten
// seconds.
support::RunResult run_and_signal(const fs::path& dir, const std::vector<std::string>& args,
                                  const fs::path& waits_on, long call, int sig) {
    return support::run_in_child(
        [&] {
            const pid_t program = ::getpid();
            if (::fork() == 0) {
                for (int i = 0;
                     i < 1000 && !(holds(program, waits_on) && inside_call(program, call)); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                ::kill(program, sig);
                ::_exit(0);
            }
            support::exec_program(support::kelmar_binary(), args, "kelmar");
        },
        dir, 20);
}

struct SignalCase {
    int sig;
    const char* name;
};
const SignalCase signal_cases[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};

// A card file that is a pipe whose writer gives nothing: the run waits in
// the read of its card.
TEST(Signals, ARunWaitingOnAPipeEndsThroughTheStatusLine) {
    for (const SignalCase& c : signal_cases) {
        SCOPED_TRACE(c.name);
        support::TempDir dir;
        job::write_one_step_inputs(dir.path());
        ASSERT_EQ(::mkfifo((dir / "card").c_str(), 0600), 0);
        // The writer, held here and never used (not inherited by the run).
        const int writer = ::open((dir / "card").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        const auto start = std::chrono::steady_clock::now();
        for (bool report_file : {false, true}) {
            SCOPED_TRACE(report_file ? "report in a file" : "report on standard output");
            std::vector<std::string> args = {"t.d", "lnsp.d", "phis.d", "pmsl.d", "card"};
            if (report_file) args.push_back("list");
            auto r = run_and_signal(dir.path(), args, dir / "card", SYS_read, c.sig);
            ASSERT_FALSE(r.timed_out);
            EXPECT_EQ(r.signal, 0);
            EXPECT_EQ(r.exit_status, 134) << r.err;
            const std::string report = report_file ? support::read_file(dir / "list") : r.out;
            const std::string line =
                report_file ? " ** kelmar(t.d,lnsp.d,phis.d,pmsl.d,input=card,output=list) **\n"
                            : "0** kelmar(t.d,lnsp.d,phis.d,pmsl.d,input=card)\n";
            EXPECT_EQ(report, line + job::status_line("KELMAR", -11));
            EXPECT_NE(r.err.find(c.name), std::string::npos) << r.err;
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        ::close(writer);
    }
}

// The deck held by another run: the run waits for it, and a signal ends
// the wait; the deck is left as it was.
TEST(Signals, ARunWaitingForTheCardDeckEndsAndLeavesTheDeck) {
    support::TempDir dir;
    job::write_one_step_inputs(dir.path());
    const std::string deck = job::card("0.0065", "0") + "*EOR\n" + job::card("0.0050", "0");
    support::write_file(dir / "Input_Cards", deck);
    const int held = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    auto r = run_and_signal(dir.path(), {"t.d", "lnsp.d", "phis.d", "pmsl.d"}, dir.path(),
                            SYS_flock, SIGTERM);
    ::close(held);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, 134);
    EXPECT_EQ(r.out, "0** kelmar(t.d,lnsp.d,phis.d,pmsl.d)\n" + job::status_line("KELMAR", -11));
    EXPECT_EQ(support::read_file(dir / "Input_Cards"), deck);
}

}  // namespace
