// One task of a Slurm job array: its index (SLURM_ARRAY_TASK_ID, from 1)
// picks its run's name from the task list, which is checked as the
// manifest's names are before the run starts in that directory. SIGTERM
// from scancel stops kelmar and leaves the run without a status.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "tools/batch/batch.h"

namespace batch {
namespace {

int task_index() {
    const char* text = std::getenv("SLURM_ARRAY_TASK_ID");
    if (!text) return 0;
    const std::string_view s(text);
    int v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && end == s.data() + s.size() && v > 0 ? v : 0;
}

std::string line_of(const fs::path& file, int index) {
    std::ifstream in(file);
    std::string line;
    for (int i = 0; i < index; ++i)
        if (!std::getline(in, line)) return "";
    return line;
}

}  // namespace

int array_task(const Programs& programs, const fs::path& workdir) {
    const int index = task_index();
    if (index == 0) {
        std::cerr << "kelmar-batch: --array-task needs SLURM_ARRAY_TASK_ID, a number from 1\n";
        return 2;
    }
    // The task's own messages go to its log in the runner's directory.
    const fs::path log = workdir / runner_dir / ("task-" + std::to_string(index) + ".log");
    if (const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644); fd >= 0) {
        dup2(fd, STDOUT_FILENO);
        dup2(fd, STDERR_FILENO);
        close(fd);
    }
    const std::string name = line_of(workdir / runner_dir / task_list, index);
    std::error_code ec;
    if (!plain_name(name) || !fs::is_directory(workdir / name, ec)) {
        std::cerr << "kelmar-batch: task " << index << ": no run directory for \"" << name
                  << "\"\n";
        return 2;
    }
    const fs::path dir = workdir / name;
    block_signals();
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    const pid_t pid = start_run(programs, dir, error);
    if (pid < 0) {
        std::cerr << "kelmar-batch: task " << index << ": " << error << "\n";
        std::string failure;
        if (!write_whole(dir / stderr_file, "kelmar-batch: " + error + "\n", failure) ||
            !record_finish(dir, 127, 0.0, failure))
            std::cerr << "kelmar-batch: task " << index << ": " << failure << "\n";
        return 127;
    }
    for (;;) {
        int ws = 0;
        if (waitpid(pid, &ws, WNOHANG) == pid) {
            if (stopped(dir, ws)) return exit_status_of(ws);
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (!record_finish(dir, exit_status_of(ws), seconds, error)) {
                std::cerr << "kelmar-batch: task " << index << ": " << error << "\n";
                return 1;
            }
            return exit_status_of(ws);
        }
        const int sig = wait_signal(1000, true);
        if (sig == SIGINT || sig == SIGTERM) {
            stop_child(pid, SIGTERM);
            waitpid(pid, &ws, 0);
            return 128 + sig;
        }
    }
}

}  // namespace batch
