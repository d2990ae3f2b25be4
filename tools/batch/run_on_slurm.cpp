// A Slurm batch: one job array with a task per run. The job script holds
// no name or path at all: sbatch hands it this program, the work directory
// and kelmar as arguments, and each task reads its run's name by its index
// from the task list this side writes. squeue is polled until the array has
// left the queue; SIGINT or SIGTERM cancel it with scancel.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>

#include "tools/batch/batch.h"

namespace batch {
namespace {

// squeue is asked after 0.2 s, then at twice the wait each time up to once a
// second: a short array is seen to end at once, and a long one costs the
// controller one question a second. Each Slurm command has a time limit of
// its own, and a controller that has not answered for 30 s ends the wait.
constexpr int first_poll_milliseconds = 200;
constexpr int longest_poll_milliseconds = 1000;
constexpr int command_seconds = 10;  // one sbatch, squeue or scancel
constexpr int silent_controller_seconds = 30;
constexpr int cancel_poll_milliseconds = 200;

using Clock = std::chrono::steady_clock;

constexpr const char* script_text =
    "#!/bin/sh\n"
    "# One array task of kelmar-batch: the arguments are the runner, the work\n"
    "# directory and kelmar, which sbatch passes as they were given, and the\n"
    "# runner reads the run's name from line SLURM_ARRAY_TASK_ID of the task\n"
    "# list. kelmar's exit status is the task's own.\n"
    "exec \"$@\"\n";

bool write_job_files(const fs::path& dir, const std::vector<std::string>& names,
                     std::string& error) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        error = "cannot make " + dir.string() + ": " + ec.message();
        return false;
    }
    // The logs of an earlier array would be taken for this one's.
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string file = entry.path().filename().string();
        if (file.starts_with("task-") && file.ends_with(".log")) fs::remove(entry.path(), ec);
    }
    std::string list;
    for (const std::string& name : names) list += name + "\n";
    if (!write_whole(dir / task_list, list, error) ||
        !write_whole(dir / array_script, script_text, error))
        return false;
    if (chmod((dir / array_script).c_str(), 0755) != 0) {
        error = "chmod " + (dir / array_script).string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

std::string one_line(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    for (char& c : s)
        if (c == '\n') c = ' ';
    return s;
}

// sbatch --parsable prints "JOBID" or "JOBID;CLUSTER".
// `silent` is set when sbatch gave no answer in time.
std::string submit(const SlurmRequest& r, const fs::path& workdir, std::size_t count,
                   std::string& error, bool& silent) {
    std::string array = "--array=1-" + std::to_string(count);
    if (r.jobs > 0) array += "%" + std::to_string(r.jobs);
    // Slurm reads its output file names as patterns, with the working
    // directory put in front, so that a backslash or a '%' in its name would
    // change the file's name: the task writes its own log instead.
    std::vector<std::string> argv{"sbatch",
                                  "--parsable",
                                  "--job-name=kelmar-batch",
                                  array,
                                  "--chdir=" + workdir.string(),
                                  "--output=/dev/null",
                                  "--error=/dev/null"};
    if (!r.partition.empty()) argv.push_back("--partition=" + r.partition);
    argv.insert(argv.end(), {(workdir / runner_dir / array_script).string(), r.runner, "--kelmar",
                             r.programs.kelmar});
    if (!r.programs.model.empty()) argv.insert(argv.end(), {"--kelmar-model", r.programs.model});
    argv.insert(argv.end(), {"--array-task", workdir.string()});
    const Captured c = run_captured(argv, command_seconds);
    std::string id;
    for (const char ch : c.out) {
        if (ch < '0' || ch > '9') break;
        id += ch;
    }
    silent = c.timed_out;
    if (c.timed_out)
        error = "the Slurm controller did not answer: " + c.err;
    else if (c.status != 0 || id.empty())
        error = "sbatch failed (exit status " + std::to_string(c.status) +
                "): " + one_line(c.err.empty() ? c.out : c.err);
    return c.status == 0 ? id : "";
}

// 1 while the array has tasks in the queue, 0 once it has none, -1 when
// squeue could not tell (`why` then says what it said).
int queued(const std::string& id, std::string& why) {
    const Captured c =
        run_captured({"squeue", "--noheader", "--jobs=" + id, "--format=%i"}, command_seconds);
    if (c.status == 0) return c.out.find_first_not_of(" \n") == std::string::npos ? 0 : 1;
    // A job that has long left the controller's memory is not known at all.
    if (c.err.find("Invalid job id") != std::string::npos) return 0;
    why = one_line(c.err.empty() ? "exit status " + std::to_string(c.status) : c.err);
    return -1;
}

// Cancels the array and waits, at most as long as for a silent controller,
// for it to leave the queue.
void cancel(const std::string& id) {
    run_captured({"scancel", id}, command_seconds);
    const Clock::time_point end = Clock::now() + std::chrono::seconds(silent_controller_seconds);
    std::string why;
    while (Clock::now() < end && queued(id, why) != 0) wait_signal(cancel_poll_milliseconds, false);
}

}  // namespace

int run_on_slurm(const SlurmRequest& r, const fs::path& workdir,
                 const std::vector<std::string>& names, std::string& error) {
    if (names.empty()) return 0;
    if (!write_job_files(workdir / runner_dir, names, error)) return -2;
    bool silent = false;
    const std::string id = submit(r, workdir, names.size(), error, silent);
    if (id.empty()) return silent ? -2 : -1;
    std::cerr << "kelmar-batch: job array " << id << " of " << names.size() << " tasks\n";
    Clock::time_point answered = Clock::now();
    for (int wait = first_poll_milliseconds;;
         wait = std::min(2 * wait, longest_poll_milliseconds)) {
        const int sig = wait_signal(wait, false);
        if (sig != 0) {
            cancel(id);
            return sig;
        }
        std::string why;
        const int q = queued(id, why);
        if (q == 0) return 0;
        if (q > 0) answered = Clock::now();
        if (Clock::now() - answered >= std::chrono::seconds(silent_controller_seconds)) {
            error = "the Slurm controller has not answered for " +
                    std::to_string(silent_controller_seconds) + " s (squeue: " + why +
                    "); job array " + id + " may still be queued or running";
            return -2;
        }
    }
}

Unrecorded task_reasons(const fs::path& workdir, const std::vector<std::string>& names) {
    Unrecorded reasons;
    std::error_code ec;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (fs::exists(workdir / names[i] / status_file, ec)) continue;
        const std::string index = std::to_string(i + 1);
        std::ifstream log(workdir / runner_dir / ("task-" + index + ".log"));
        std::string line, last;
        while (std::getline(log, line))
            if (!line.empty()) last = line;
        if (!last.empty()) reasons[names[i]] = "its task " + index + " said: " + last;
    }
    return reasons;
}

}  // namespace batch
