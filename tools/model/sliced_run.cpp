// A large grid reduced in slices of its rows at the same time, each slice a
// streamed run of its own (its converters and its kelmar) in a directory
// of its own, the result gathered from the slices step by step. The
// reduction is pointwise, so the slices' records are the whole run's, cut
// into pieces. What only the whole run can tell (a warning, a refusal
// naming a point, a failure and its report) ends the sliced run quietly,
// and the whole grid is run instead.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tools/model/run.h"

namespace model {
namespace {

std::size_t processors() {
#ifdef __linux__
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<std::size_t>(CPU_COUNT(&set));
#endif
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<std::size_t>(online) : 1;
}

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// The links of a slice's process and this one: `began` (its side writes a
// byte once its kelmar writes, or ends first) and `held` (this side writes
// a byte, or ends, once it holds pmsl.d open for reading: until then the
// slice's run keeps a reader of its own, so that kelmar never writes into
// a pipe without one).
struct Slice {
    std::size_t number = 0;  // 1 for the first
    std::size_t first_row = 0, rows = 0;
    WorkDirectory dir;
    pid_t pid = -1;
    int began = -1, held = -1;
    int reader = -1;  // this side's hold on pmsl.d
};

// The slices' processes, ended and waited for when the run did not wait.
struct Slices {
    std::vector<Slice> each;
    explicit Slices(std::size_t count) : each(count) {}
    ~Slices() {
        for (Slice& s : each) {
            for (int* fd : {&s.began, &s.held, &s.reader}) close_fd(*fd);
            if (s.pid <= 0) continue;
            WorkDirectory::end_first_on_stop(s.number, 0);
            ::kill(s.pid, SIGKILL), ::waitpid(s.pid, nullptr, 0);
        }
    }
};

char byte_from(int fd) {
    char got = 0;
    while (::read(fd, &got, 1) < 0 && errno == EINTR) {
    }
    return got;
}

// The process of one slice: its streamed run, the parent told
// once kelmar writes; it ends with 0 when every process of the run ended
// well and kelmar wrote nothing on standard error (no warning). It says
// nothing itself.
[[noreturn]] void run_slice(const Inputs& part, const std::vector<std::size_t>& levels,
                            const WorkDirectory& dir, int began, int held) {
#ifdef __linux__
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    for (int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, SIG_DFL);  // the parent removes the files
    const int nothing = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nothing >= 0) ::dup2(nothing, 2), ::close(nothing);
    bool ok = false;
    {
        std::string why, trouble;
        ResultSource source;
        StreamedRun outcome;
        if (start_streamed_run(part, levels, dir, source, outcome, why, true)) {
            source.ready();
            (void)!::write(began, "b", 1);
            ::close(began);
            byte_from(held);
            ok = source.finished(trouble) && outcome.kelmar.status == 0 &&
                 outcome.kelmar.errors.empty();
        }
    }  // the run's processes have ended here and its dataset files are gone
    std::_Exit(ok ? 0 : 1);
}

bool start_slices(const Inputs& in, const Options& o, const WorkDirectory& dir, Slices& slices) {
    const auto levels = needed_levels(in.ta, o.level_up);
    const std::size_t count = slices.each.size(), base = in.ta.ny / count, more = in.ta.ny % count;
    std::size_t first = 0;
    for (std::size_t k = 0; k < count; ++k) {
        Slice& s = slices.each[k];
        s.number = k + 1;
        s.first_row = first;
        s.rows = base + (k < more ? 1 : 0);
        first += s.rows;
        // The slice's process reads the input files only in the processes
        // it starts, each with descriptors of its own, and every file made
        // in its directory has a known name (which a termination signal
        // removes).
        std::string why;
        const Inputs part = rows_of(in, s.first_row, s.rows);
        int began[2], held[2];
        if (!s.dir.make_slice(dir, s.number, why) || !write_card(s.dir, o, why) ||
            ::pipe2(began, O_CLOEXEC) != 0)
            return false;
        if (::pipe2(held, O_CLOEXEC) != 0) return ::close(began[0]), ::close(began[1]), false;
        std::fflush(nullptr);
        s.pid = ::fork();
        if (s.pid == 0) {
            // The links of the slices before this one are theirs alone: a
            // copy of them here would keep their ends from being seen.
            for (std::size_t j = 0; j < k; ++j)
                close_fd(slices.each[j].began), close_fd(slices.each[j].held);
            ::close(began[0]), ::close(held[1]);
            run_slice(part, levels, s.dir, began[1], held[0]);
        }
        ::close(began[1]), ::close(held[0]);
        s.began = began[0], s.held = held[1];
        if (s.pid < 0) return false;
        WorkDirectory::end_first_on_stop(s.number, s.pid);
    }
    return true;
}

// Whether the slice's kelmar began writing (else its process ended
// first); this side then holds its pmsl.d and tells the slice so.
bool begun(Slice& s) {
    const bool writing = byte_from(s.began) == 'b';
    close_fd(s.began);
    if (writing) s.reader = ::open(s.dir.file("pmsl.d").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (s.reader >= 0) (void)!::write(s.held, "h", 1);
    close_fd(s.held);
    return s.reader >= 0;
}

bool ended_well(Slice& s) {
    close_fd(s.reader);  // a result read no further leaves kelmar no reader
    WorkDirectory::end_first_on_stop(s.number, 0);
    int status = 0;
    while (::waitpid(s.pid, &status, 0) < 0 && errno == EINTR) {
    }
    s.pid = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::size_t slices_for(const Inputs& in, const Options& o) {
    if (!o.keep.empty() || o.report || o.format != Format::netcdf) return 1;
    for (const Field* f : {&in.ta, &in.lnsp, &in.phis})
        if (!f->read_rows) return 1;
    const std::size_t by_points = in.ta.points() / least_slice_points;
    return std::max<std::size_t>(1, std::min({by_points, most_slices, processors(), in.ta.ny}));
}

bool sliced_run(const Inputs& in, const Options& o, const WorkDirectory& dir, std::size_t count,
                Progress& progress) {
    Slices slices(count);
    if (!start_slices(in, o, dir, slices)) return false;
    ResultSource source;
    for (const Slice& s : slices.each)
        source.slices.push_back({s.dir.file("pmsl.d"), in.ta.nx * s.rows});
    source.ready = [&slices] {
        bool all = true;
        for (Slice& s : slices.each) all = begun(s) && all;
        return all;
    };
    source.finished = [&slices](std::string& trouble) {
        bool all = true;
        for (Slice& s : slices.each) all = ended_well(s) && all;
        if (!all) trouble = "a slice of the grid did not end well";
        return all;
    };
    std::string why;
    return write_netcdf_result(in, o, source, progress, why);
}

}  // namespace model
