// Local runs: at most `jobs` kelmar processes at once, each started as soon
// as another has ended. On SIGINT or SIGTERM no further run is started and
// the running ones are stopped; a stopped run leaves no status, so it does
// not count as finished.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <map>

#include "tools/batch/batch.h"

namespace batch {
namespace {

using Clock = std::chrono::steady_clock;

struct Running {
    fs::path dir;
    Clock::time_point start;
};

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A run that could not be started ends as a shell tells a command that
// cannot be run: 127, the reason on its standard error.
void record_unstarted(const fs::path& dir, const std::string& error) {
    std::ofstream(dir / stderr_file, std::ios::trunc) << "kelmar-batch: " << error << '\n';
    record_finish(dir, 127, 0.0);
}

// Records the end of a run that finished by itself; a stopped run leaves
// no status.
void record_end(const Running& run, int wait_status) {
    if (!stopped(run.dir, wait_status))
        record_finish(run.dir, exit_status_of(wait_status), seconds_since(run.start));
}

// Reaps every child that has ended, recording those that finished; false
// when none had ended.
bool reap(std::map<pid_t, Running>& running) {
    bool any = false;
    for (;;) {
        int ws = 0;
        const pid_t pid = waitpid(-1, &ws, WNOHANG);
        if (pid <= 0) return any;
        const auto it = running.find(pid);
        if (it == running.end()) continue;
        record_end(it->second, ws);
        running.erase(it);
        any = true;
    }
}

// Stops the running kelmar processes and waits for each; one that ended by
// itself meanwhile is recorded as finished. One that outlives SIGTERM by
// five seconds gets SIGKILL.
void stop_all(std::map<pid_t, Running>& running) {
    for (const auto& [pid, run] : running) kill(pid, SIGTERM);
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
    while (!running.empty()) {
        for (auto it = running.begin(); it != running.end();) {
            int ws = 0;
            if (waitpid(it->first, &ws, WNOHANG) == it->first) {
                record_end(it->second, ws);
                it = running.erase(it);
            } else {
                if (Clock::now() > deadline) kill(it->first, SIGKILL);
                ++it;
            }
        }
        if (!running.empty()) wait_signal(20, true);
    }
}

}  // namespace

int run_locally(const std::string& kelmar, const fs::path& workdir,
                const std::vector<std::string>& names, int jobs) {
    std::map<pid_t, Running> running;
    std::size_t next = 0;
    for (;;) {
        // A signal is looked for before any run starts: Ctrl-C on a
        // terminal reaches the runs too, and their ends must not make room
        // for new ones.
        if (const int sig = wait_signal(0, false); sig != 0) {
            stop_all(running);
            return sig;
        }
        while (static_cast<int>(running.size()) < jobs && next < names.size()) {
            const fs::path dir = workdir / names[next++];
            std::string error;
            const Clock::time_point start = Clock::now();
            const pid_t pid = start_kelmar(kelmar, dir, error);
            if (pid < 0)
                record_unstarted(dir, error);
            else
                running.emplace(pid, Running{dir, start});
        }
        if (running.empty()) return 0;
        if (reap(running)) continue;
        const int sig = wait_signal(1000, true);
        if (sig == SIGINT || sig == SIGTERM) {
            stop_all(running);
            return sig;
        }
    }
}

}  // namespace batch
