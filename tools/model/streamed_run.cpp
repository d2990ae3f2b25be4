#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <netcdf.h>

#include "termination/xit.h"
#include "tools/model/run.h"

namespace model {
namespace {

constexpr int pipe_bytes = 1 << 20;  // a few steps of a large grid in each pipe
constexpr int poll_ms = 20;

[[noreturn]] void feeder_end(int status) { std::_Exit(status == 0 ? 0 : 1); }

// The child that converts the surface pressure into the pipe lnsp.d: its
// own descriptors of the input files, its own end of the run, its refusal
// on standard error.
[[noreturn]] void feed(const Inputs& in, const std::string& pipe, int keep_open) {
    toolkit::set_exit_handler(feeder_end);
    ::signal(SIGPIPE, SIG_DFL);
#ifdef __linux__
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // a run whose reader was ended ends its feeder too
#endif
    std::string why;
    for (const auto& f : in.netcdf_files) {
        nc_close(f->id());
        if (!f->open(f->path(), why)) break;
    }
    for (const auto& g : in.grib_files)
        if (why.empty() && !g->reopen(why)) break;
    const bool written = why.empty() && write_lnsp(in, pipe, why);
    if (!written) {
        std::fprintf(stderr, "kelmar-model: %s\n", why.c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }
    // The records stay in the pipe only while it is open: until kelmar has
    // taken them all (or the run ends this process).
    int pending = 1;
    while (::ioctl(keep_open, FIONREAD, &pending) == 0 && pending > 0) ::usleep(1000);
    std::_Exit(0);
}

int wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status)
                             : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// The feeder's exit status once kelmar has ended: it has ended too, or
// ends within a second of its last record being taken, or is ended.
int feeder_status(pid_t feeder) {
    for (int tries = 0; tries < 1000; ++tries) {
        siginfo_t ended{};
        if (::waitid(P_PID, static_cast<id_t>(feeder), &ended, WEXITED | WNOHANG | WNOWAIT) != 0)
            break;
        if (ended.si_pid == feeder) return wait_for(feeder);
        ::usleep(1000);
    }
    ::kill(feeder, SIGKILL);
    return wait_for(feeder);
}

struct Processes {
    pid_t kelmar = -1, feeder = -1;
    int watch = -1;  // a read side of pmsl.d, to see kelmar begin writing
    ~Processes() {
        for (pid_t p : {kelmar, feeder})
            if (p > 0) ::kill(p, SIGKILL), wait_for(p);
        if (watch >= 0) ::close(watch);
    }
};

// Until kelmar has written its first record, or has ended.
void wait_for_records(Processes& p) {
    for (;;) {
        pollfd fd{p.watch, POLLIN, 0};
        if (::poll(&fd, 1, poll_ms) > 0 && (fd.revents & (POLLIN | POLLHUP)) != 0) return;
        siginfo_t ended{};
        if (::waitid(P_PID, static_cast<id_t>(p.kelmar), &ended, WEXITED | WNOHANG | WNOWAIT) !=
                0 ||
            ended.si_pid == p.kelmar)
            return;
    }
}

}  // namespace

bool start_streamed_run(const Inputs& in, const std::vector<std::size_t>& levels,
                        const WorkDirectory& dir, Progress& progress, ResultSource& source,
                        StreamedRun& outcome, std::string& why) {
    const std::string lnsp = dir.file("lnsp.d"), pmsl = dir.file("pmsl.d");
    if (::mkfifo(lnsp.c_str(), 0600) != 0 || ::mkfifo(pmsl.c_str(), 0600) != 0) {
        why = "cannot make a pipe in " + dir.file("") + ": " + std::strerror(errno);
        return false;
    }
    auto p = std::make_shared<Processes>();
    // A writer of lnsp.d from now on, so that kelmar never finds it empty
    // before the feeder has begun; the feeder keeps it till kelmar has read
    // the last record.
    const int keep_open = ::open(lnsp.c_str(), O_RDWR | O_CLOEXEC);
    p->watch = ::open(pmsl.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (keep_open < 0 || p->watch < 0) {
        why = "cannot open the pipes in " + dir.file("") + ": " + std::strerror(errno);
        if (keep_open >= 0) ::close(keep_open);
        return false;
    }
    ::fcntl(keep_open, F_SETPIPE_SZ, pipe_bytes);
    ::fcntl(p->watch, F_SETPIPE_SZ, pipe_bytes);
    // The feeder begins while the temperature is written, and fills the
    // pipe before kelmar starts.
    std::fflush(nullptr);
    p->feeder = ::fork();
    if (p->feeder == 0) feed(in, lnsp, keep_open);
    ::close(keep_open);
    if (p->feeder < 0) {
        why = std::string("cannot start a process: ") + std::strerror(errno);
        return false;
    }
    if (!write_fixed_datasets(in, levels, dir, progress, why)) return false;
    p->kelmar = start_kelmar(dir, in.ta.points());
    if (p->kelmar < 0) {
        why = std::string("cannot start kelmar: ") + std::strerror(errno);
        return false;
    }
    source.path = pmsl;
    source.ready = [p] { wait_for_records(*p); };
    source.finished = [p, &outcome, &dir](std::string& trouble) {
        ::close(p->watch);  // a reader that stopped early leaves kelmar no reader
        p->watch = -1;
        outcome.kelmar = finish_kelmar(dir, p->kelmar);
        p->kelmar = -1;
        outcome.feeder_refused = feeder_status(p->feeder) == 1;
        p->feeder = -1;
        if (outcome.feeder_refused)
            trouble = "the surface pressure was refused";
        else if (outcome.kelmar_failed())
            trouble = "kelmar failed (exit status " + std::to_string(outcome.kelmar.status) + ")";
        return !outcome.feeder_refused && !outcome.kelmar_failed();
    };
    return true;
}

}  // namespace model
