// Local runs: at most `jobs` kelmar processes at once, each started as soon
// as another has ended. On SIGINT or SIGTERM no further run is started and
// the running ones are stopped; a stopped run leaves no status, so it does
// not count as finished.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <map>

#include "tools/batch/batch.h"

namespace batch {
namespace {

using Clock = std::chrono::steady_clock;

struct Running {
    fs::path dir;
    Clock::time_point start;
};

// The runs under way, and the ends that could not be recorded.
struct Local {
    std::map<pid_t, Running> running;
    Unrecorded& unrecorded;
};

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A run that could not be started ends as a shell tells a command that
// cannot be run: 127, the reason on its standard error.
void record_unstarted(const fs::path& dir, const std::string& error, Unrecorded& unrecorded) {
    std::string failure;
    if (!write_whole(dir / stderr_file, "kelmar-batch: " + error + "\n", failure) ||
        !record_finish(dir, 127, 0.0, failure))
        unrecorded[dir.filename().string()] = "not started (" + error + "), and " + failure;
}

// Records the end of a run that finished by itself; a stopped run leaves
// no status.
void record_end(const Running& run, int wait_status, Unrecorded& unrecorded) {
    if (stopped(run.dir, wait_status)) return;
    std::string failure;
    const int status = exit_status_of(wait_status);
    if (!record_finish(run.dir, status, seconds_since(run.start), failure))
        unrecorded[run.dir.filename().string()] = "ended with exit status " +
                                                  std::to_string(status) +
                                                  ", but its status could not be "
                                                  "recorded: " +
                                                  failure;
}

// Reaps every child that has ended, recording those that finished; false
// when none had ended.
bool reap(Local& local) {
    auto& running = local.running;
    bool any = false;
    for (;;) {
        int ws = 0;
        const pid_t pid = waitpid(-1, &ws, WNOHANG);
        if (pid <= 0) return any;
        const auto it = running.find(pid);
        if (it == running.end()) continue;
        record_end(it->second, ws, local.unrecorded);
        running.erase(it);
        any = true;
    }
}

// Stops the running kelmar processes and waits for each; one that ended by
// itself meanwhile is recorded as finished. One that outlives SIGTERM by
// five seconds gets SIGKILL.
void stop_all(Local& local) {
    auto& running = local.running;
    for (const auto& [pid, run] : running) stop_child(pid, SIGTERM);
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
    while (!running.empty()) {
        for (auto it = running.begin(); it != running.end();) {
            int ws = 0;
            if (waitpid(it->first, &ws, WNOHANG) == it->first) {
                record_end(it->second, ws, local.unrecorded);
                it = running.erase(it);
            } else {
                if (Clock::now() > deadline) stop_child(it->first, SIGKILL);
                ++it;
            }
        }
        if (!running.empty()) wait_signal(20, true);
    }
}

}  // namespace

int run_locally(const Programs& programs, const fs::path& workdir,
                const std::vector<std::string>& names, int jobs, Unrecorded& unrecorded) {
    Local local{{}, unrecorded};
    auto& running = local.running;
    std::size_t next = 0;
    for (;;) {
        // A signal is looked for before any run starts: Ctrl-C on a
        // terminal reaches the runs too, and their ends must not make room
        // for new ones.
        if (const int sig = wait_signal(0, false); sig != 0) {
            stop_all(local);
            return sig;
        }
        while (static_cast<int>(running.size()) < jobs && next < names.size()) {
            const fs::path dir = workdir / names[next++];
            std::string error;
            const Clock::time_point start = Clock::now();
            const pid_t pid = start_run(programs, dir, error);
            if (pid < 0)
                record_unstarted(dir, error, unrecorded);
            else
                running.emplace(pid, Running{dir, start});
        }
        if (running.empty()) return 0;
        if (reap(local)) continue;
        const int sig = wait_signal(1000, true);
        if (sig == SIGINT || sig == SIGTERM) {
            stop_all(local);
            return sig;
        }
    }
}

}  // namespace batch
