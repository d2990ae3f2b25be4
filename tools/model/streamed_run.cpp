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

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "termination/xit.h"
#include "tools/model/run.h"

namespace model {
namespace {

constexpr int pipe_bytes = 1 << 20;  // a few steps of a large grid in each pipe
constexpr int poll_ms = 20;
// How often the end of a feeder is looked for, in the last moments of a run.
constexpr useconds_t check_us = 100;
constexpr int stopped = 2;  // a feeder's status when the temperature's writer ended first

[[noreturn]] void feeder_end(int status) { std::_Exit(status == 0 ? 0 : 1); }

// What a child that converts an input does first: its own end of the run,
// and its own descriptors of the input files; a quiet one says nothing.
bool begin_converting(const Inputs& in, bool quiet, std::string& why) {
    toolkit::set_exit_handler(feeder_end);
#ifdef __linux__
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // a run whose reader was ended ends its feeders too
#endif
    if (quiet) {
        const int nothing = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (nothing >= 0) ::dup2(nothing, 2), ::close(nothing);
    }
    for (const auto& f : in.netcdf_files)
        if (!f->reopen(why)) return false;
    for (const auto& g : in.grib_files)
        if (!g->reopen(why)) return false;
    return true;
}

[[noreturn]] void refuse_and_end(const std::string& why) {
    std::fprintf(stderr, "kelmar-model: %s\n", why.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

// The descriptors of the temperature's writer: a byte to the feeder after
// each step; to the parent one once kelmar may start (two steps written, or
// all) and one when all are; `linger`, which the parent holds open.
struct TemperatureLinks {
    int to_feeder, to_parent, linger;
    bool quiet;
};

// The child that writes temp.d. Once it is written, the child holds it open
// until the parent lets go of `linger`: the last to close the file gives
// its pages back, and that is not to be the run's parent or kelmar.
[[noreturn]] void write_temp(const Inputs& in, const std::vector<std::size_t>& levels,
                             const std::string& path, TemperatureLinks links) {
    ::signal(SIGPIPE, SIG_IGN);  // a feeder that refused is no reason to stop here
    std::string why;
    if (!begin_converting(in, links.quiet, why)) refuse_and_end(why);
    const std::size_t start_at = std::min<std::size_t>(2, in.ta.steps());
    const StepDone done = [&](std::size_t t) {
        (void)!::write(links.to_feeder, "t", 1);
        if (t == start_at) (void)!::write(links.to_parent, "t", 1);
        return true;
    };
    if (!write_temperature(in, levels, path, done, true, why)) refuse_and_end(why);
    const int held = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    (void)!::write(links.to_parent, "d", 1);
    ::close(links.to_parent);
    char end = 0;
    while (::read(links.linger, &end, 1) < 0 && errno == EINTR) {
    }
    if (held >= 0) ::close(held);
    std::_Exit(0);
}

// Waits until temp.d holds `steps` steps; false when its writer ended first.
bool temperature_holds(int from_temp, std::size_t steps, std::size_t& written) {
    char got[256];
    while (written < steps) {
        const ssize_t n = ::read(from_temp, got, sizeof got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

// The child that writes phis.d first, telling the parent (a byte on
// `phis_done`), then converts the surface pressure into the pipe lnsp.d,
// each step's record once temp.d holds the next step (all of temp.d, for
// the last), so that kelmar never reads past the end temp.d has then.
struct FeederLinks {
    int keep_open, from_temp, phis_done;
    bool quiet;
};

[[noreturn]] void feed(const Inputs& in, const std::string& pipe, const std::string& phis,
                       FeederLinks links) {
    ::signal(SIGPIPE, SIG_DFL);
    std::string why;
    if (!begin_converting(in, links.quiet, why) || !write_phis_to(in, phis, why))
        refuse_and_end(why);
    (void)!::write(links.phis_done, "p", 1);
    ::close(links.phis_done);
    const int from_temp = links.from_temp, keep_open = links.keep_open;
    const std::size_t steps = in.ta.steps();
    std::size_t written = 0;
    const StepDone before = [&](std::size_t t) {
        return temperature_holds(from_temp, std::min(t + 1, steps), written);
    };
    if (!write_lnsp(in, pipe, before, true, why)) {
        if (why.empty()) std::_Exit(stopped);
        refuse_and_end(why);
    }
    // The records stay in the pipe only while it is open: until kelmar has
    // taken them all (or the run ends this process).
    int pending = 1;
    while (::ioctl(keep_open, FIONREAD, &pending) == 0 && pending > 0) ::usleep(check_us);
    std::_Exit(0);
}

int wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status)
                             : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

bool has_ended(pid_t pid) {
    siginfo_t ended{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 ||
           ended.si_pid == pid;
}

// The feeder's exit status once kelmar has ended: it has ended too, or
// ends within a second of its last record being taken, or is ended.
int feeder_status(pid_t feeder) {
    for (useconds_t waited = 0; waited < 1000000; waited += check_us) {
        if (has_ended(feeder)) return wait_for(feeder);
        ::usleep(check_us);
    }
    ::kill(feeder, SIGKILL);
    return wait_for(feeder);
}

struct Processes {
    pid_t kelmar = -1, feeder = -1, temperature = -1;
    int watch = -1;                          // a read side of pmsl.d, to see kelmar begin writing
    int from_temperature = -1, linger = -1;  // the temperature's writer's links
    int from_feeder = -1;                    // a byte once phis.d is written
    bool temperature_lingers = false;        // it has written temp.d and holds it
    std::thread removal;                     // of the dataset files, once every process has ended
    ~Processes() {
        if (removal.joinable()) removal.join();
        for (int fd : {watch, from_temperature, linger, from_feeder})
            if (fd >= 0) ::close(fd);
        if (temperature_lingers) temperature = -1;  // it ends now on its own, unwaited for
        for (pid_t p : {kelmar, feeder, temperature})
            if (p > 0) ::kill(p, SIGKILL), wait_for(p);
    }
};

// The dataset files removed beside the writing of the result: giving back
// the pages of a large temp.d takes milliseconds.
void remove_datasets(Processes& p, const WorkDirectory& dir) {
    std::vector<std::string> files;
    for (const char* name : {"temp.d", "phis.d", "lnsp.d", "pmsl.d"})
        files.push_back(dir.file(name));
    p.removal = std::thread([files] {
        for (const std::string& f : files) ::unlink(f.c_str());
    });
}

// Until kelmar has written its first record, or has ended.
void wait_for_records(Processes& p) {
    for (;;) {
        pollfd fd{p.watch, POLLIN, 0};
        if (::poll(&fd, 1, poll_ms) > 0 && (fd.revents & (POLLIN | POLLHUP)) != 0) return;
        if (has_ended(p.kelmar)) return;
    }
}

struct Pipe {
    int read = -1, write = -1;
    bool make() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        read = fds[0], write = fds[1];
        return true;
    }
    void close() {
        for (int* fd : {&read, &write})
            if (*fd >= 0) ::close(*fd), *fd = -1;
    }
};

// The temperature's writer and the surface pressure's feeder started.
bool start_converters(const Inputs& in, const std::vector<std::size_t>& levels,
                      const WorkDirectory& dir, bool quiet, Processes& p, std::string& why) {
    const std::string lnsp = dir.file("lnsp.d");
    Pipe to_feeder, to_parent, linger, phis_done;
    if (!to_feeder.make() || !to_parent.make() || !linger.make() || !phis_done.make()) {
        why = std::string("cannot make a pipe: ") + std::strerror(errno);
        return to_feeder.close(), to_parent.close(), linger.close(), phis_done.close(), false;
    }
    p.from_temperature = to_parent.read, p.linger = linger.write, p.from_feeder = phis_done.read;
    // A writer of lnsp.d from now on, so that kelmar never finds it empty
    // before the feeder has begun; the feeder keeps it till kelmar has read
    // the last record.
    const int keep_open = ::open(lnsp.c_str(), O_RDWR | O_CLOEXEC);
    if (keep_open < 0) {
        why = "cannot open the pipes in " + dir.file("") + ": " + std::strerror(errno);
        return to_feeder.close(), ::close(to_parent.write), ::close(linger.read),
               ::close(phis_done.write), false;
    }
    ::fcntl(keep_open, F_SETPIPE_SZ, pipe_bytes);
    std::fflush(nullptr);
    p.temperature = ::fork();
    if (p.temperature == 0) {
        // The watch on pmsl.d is the parent's: a reader of it kept here would
        // leave kelmar writing into a pipe nobody reads, once the parent stops.
        ::close(p.watch);
        ::close(to_feeder.read), ::close(to_parent.read), ::close(linger.write);
        ::close(keep_open), phis_done.close();
        write_temp(in, levels, dir.file("temp.d"),
                   {to_feeder.write, to_parent.write, linger.read, quiet});
    }
    if (p.temperature > 0) p.feeder = ::fork();
    if (p.feeder == 0) {
        ::close(p.watch);
        ::close(to_feeder.write), ::close(to_parent.read), ::close(to_parent.write);
        ::close(linger.read), ::close(linger.write), ::close(phis_done.read);
        feed(in, lnsp, dir.file("phis.d"), {keep_open, to_feeder.read, phis_done.write, quiet});
    }
    ::close(keep_open);
    to_feeder.close();
    ::close(to_parent.write), ::close(linger.read), ::close(phis_done.write);
    if (p.temperature < 0 || p.feeder < 0) {
        why = std::string("cannot start a process: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// The next byte of a pipe, or 0 at its end.
char byte_from(int fd) {
    char got = 0;
    while (::read(fd, &got, 1) < 0 && errno == EINTR) {
    }
    return got;
}

// A converter that ended before it wrote what kelmar's start waits for:
// false, with the reason, or outcome.feeder_refused when it said why itself.
bool ended_first(pid_t& converter, const char* file, StreamedRun& outcome, std::string& why) {
    const int status = wait_for(converter);
    converter = -1;
    outcome.feeder_refused = status == 1;
    why = std::string("the process writing ") + file + " ended (exit status " +
          std::to_string(status) + ")";
    return false;
}

// Whether phis.d is written, else why not.
bool phis_begun(Processes& p, StreamedRun& outcome, std::string& why) {
    const bool written = byte_from(p.from_feeder) == 'p';
    ::close(p.from_feeder);
    p.from_feeder = -1;
    return written || ended_first(p.feeder, "phis.d", outcome, why);
}

// Whether kelmar may start, temp.d holding its first two steps, else why not.
bool temperature_begun(Processes& p, StreamedRun& outcome, std::string& why) {
    return byte_from(p.from_temperature) == 't' ||
           ended_first(p.temperature, "temp.d", outcome, why);
}

// After kelmar: the writer's and the feeder's outcome, a refusal of theirs
// first. A converter still at work when kelmar has failed did not cause the
// failure (a refusal ends the converter first, and kelmar's reading with
// it): it is ended, not waited for; the feeder would otherwise wait on a
// pipe that it keeps open itself, until feeder_status gives up on it.
bool converters_finished(Processes& p, StreamedRun& outcome, std::string& trouble) {
    if (outcome.kelmar_failed())
        for (const pid_t converter : {p.temperature, p.feeder})
            if (!has_ended(converter)) ::kill(converter, SIGKILL);
    p.temperature_lingers = byte_from(p.from_temperature) == 'd';
    const int temperature = p.temperature_lingers ? 0 : wait_for(p.temperature);
    if (!p.temperature_lingers) p.temperature = -1;
    const int feeder = feeder_status(p.feeder);
    p.feeder = -1;
    outcome.feeder_refused = temperature == 1 || feeder == 1;
    if (outcome.feeder_refused)
        trouble = feeder == 1 ? "the surface pressure was refused" : "the temperature was refused";
    else if (outcome.kelmar_failed())
        trouble = "kelmar failed (exit status " + std::to_string(outcome.kelmar.status) + ")";
    else if (temperature != 0)
        trouble =
            "the process writing temp.d failed (exit status " + std::to_string(temperature) + ")";
    return trouble.empty();
}

}  // namespace

bool start_streamed_run(const Inputs& in, const std::vector<std::size_t>& levels,
                        const WorkDirectory& dir, ResultSource& source, StreamedRun& outcome,
                        std::string& why, bool quiet) {
    const std::string lnsp = dir.file("lnsp.d"), pmsl = dir.file("pmsl.d");
    if (::mkfifo(lnsp.c_str(), 0600) != 0 || ::mkfifo(pmsl.c_str(), 0600) != 0) {
        why = "cannot make a pipe in " + dir.file("") + ": " + std::strerror(errno);
        return false;
    }
    auto p = std::make_shared<Processes>();
    p->watch = ::open(pmsl.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (p->watch < 0) {
        why = "cannot open the pipes in " + dir.file("") + ": " + std::strerror(errno);
        return false;
    }
    ::fcntl(p->watch, F_SETPIPE_SZ, pipe_bytes);
    if (!start_converters(in, levels, dir, quiet, *p, why) || !phis_begun(*p, outcome, why) ||
        !temperature_begun(*p, outcome, why))
        return false;
    p->kelmar = start_kelmar(dir, in.ta.points());
    if (p->kelmar < 0) {
        why = std::string("cannot start kelmar: ") + std::strerror(errno);
        return false;
    }
    source.path = pmsl;
    source.ready = [p] { return wait_for_records(*p), true; };
    const auto steps = static_cast<std::int64_t>(in.ta.steps());
    source.finished = [p, &outcome, &dir, steps](std::string& trouble) {
        ::close(p->watch);  // a reader that stopped early leaves kelmar no reader
        p->watch = -1;
        outcome.kelmar = finish_kelmar(dir, p->kelmar);
        p->kelmar = -1;
        if (!converters_finished(*p, outcome, trouble)) return false;
        remove_datasets(*p, dir);
        // kelmar ends where temp.d ends: a run that saved fewer steps than
        // were written read a temp.d cut short.
        const std::int64_t saved = outcome.kelmar.fields_saved;
        if (saved <= 0 || saved >= steps) return true;
        trouble = "kelmar saved " + std::to_string(saved) + " of the " + std::to_string(steps) +
                  " steps of temp.d";
        return false;
    };
    return true;
}

}  // namespace model
