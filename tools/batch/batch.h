// kelmar-batch: many kelmar runs from one manifest, each in a directory of
// its own under the work directory, locally or as one Slurm job array, and
// a summary of what every run left behind.
#pragma once

#include <spawn.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace batch {

namespace fs = std::filesystem;

// One line of the manifest: the run's name and its four input files, made
// absolute against the manifest's directory.
struct Run {
    std::string name;
    fs::path temp, lnsp, phis, card;
    int line = 0;  // in the manifest, counted from 1
};

// The manifest's runs in order, or the refusals, each naming its line.
struct Manifest {
    std::vector<Run> runs;
    std::vector<std::string> refusals;
};
Manifest read_manifest(const fs::path& manifest, const fs::path& workdir);

// A run name is a plain file name of the portable characters (letters,
// digits, '.', '_', '-'), not beginning with '.' or '-', and not a name the
// runner keeps for itself in the work directory.
bool plain_name(std::string_view name);

// The names of the run directory's entries: the inputs as links, the
// result and what the run leaves about itself.
inline constexpr const char* temp_link = "temp.d";
inline constexpr const char* lnsp_link = "lnsp.d";
inline constexpr const char* phis_link = "phis.d";
inline constexpr const char* card_link = "card";
inline constexpr const char* result_file = "pmsl.d";
inline constexpr const char* report_file = "report.txt";
inline constexpr const char* stderr_file = "stderr.txt";
inline constexpr const char* status_file = "status";
inline constexpr const char* seconds_file = "seconds";
// In the work directory: the summary, and the runner's own files for a
// Slurm array (the job script, the task list, the tasks' logs).
inline constexpr const char* summary_file = "summary.tsv";
inline constexpr const char* runner_dir = ".kelmar-batch";
inline constexpr const char* task_list = "tasks";
inline constexpr const char* array_script = "array-task";

// Makes WORKDIR/NAME, links the run's inputs into it under fixed names and
// removes what an earlier run left. False, with `error` set, on failure.
bool prepare_run(const Run& run, const fs::path& workdir, std::string& error);

// The kelmar command of a run, "kelmar" as its program name wherever the
// program lies: the linked inputs, the result and the card file by
// position, so that the card deck is never used; the report goes to
// standard output, which the runner sends to report.txt.
std::vector<std::string> kelmar_arguments();

// Starts kelmar for the run directory `dir` (standard output to report.txt,
// standard error to stderr.txt, no standard input), with an empty signal
// mask and the default actions of SIGINT and SIGTERM. -1 with `error` set
// when it cannot be started.
pid_t start_kelmar(const std::string& kelmar, const fs::path& dir, std::string& error);

// The exit status as a shell tells it: the process's own, or 128 plus the
// signal that ended it.
int exit_status_of(int wait_status);

// True for a process ended by SIGINT, SIGTERM or SIGKILL: it was stopped
// (by the runner, by Ctrl-C on the terminal, by scancel or a time limit)
// and did not finish, so it leaves no status.
bool stopped_by_signal(int wait_status);

// True also for a kelmar that took such a signal itself and ended through
// its status line with KELMAR -11 (exit status 134): it was stopped too.
bool stopped(const fs::path& dir, int wait_status);

// Records a finished run: its seconds, then its exit status (the status
// file is written last and under a temporary name first, so that a status
// file is always whole and always means the run finished).
void record_finish(const fs::path& dir, int exit_status, double seconds);

// What a run directory tells about its run.
struct Outcome {
    bool finished = false;            // a status file is there
    bool kept = false;                // taken over from an earlier batch (--resume)
    int exit_status = -1;
    std::optional<std::int64_t> code;     // from the status line
    std::string status_name;              // the program the status line names
    std::optional<std::int64_t> fields;   // the report's "N FIELDS SAVED"
    double seconds = 0.0;
    std::string first_error_line;         // of stderr.txt
};
Outcome read_outcome(const fs::path& dir);

// True when the dataset file reads whole, entry by entry, as the toolkit's
// record layer frames it; `entries` is then its number of entries.
bool result_reads_whole(const fs::path& file, std::int64_t& entries);

// A finished run whose status is 0 and whose result reads whole with as
// many entries as its report says it saved: --resume leaves it alone.
bool complete(const fs::path& dir);

// The meaning of a status line's code, from the table of codes; "" when
// the table has none.
std::string_view code_meaning(std::string_view name, std::int64_t code);

// Writes WORKDIR/summary.tsv (finished runs, manifest order).
bool write_summary(const fs::path& workdir, const std::vector<Run>& runs,
                   const std::vector<Outcome>& outcomes, std::string& error);

// Prints the table of finished runs (failures first), a line for runs that
// did not finish, and the last line "N passed, M failed". True when every
// run finished with exit status 0.
bool print_table(const std::vector<Run>& runs, const std::vector<Outcome>& outcomes);

// SIGINT, SIGTERM and SIGCHLD are blocked for the whole runner and taken
// with sigtimedwait, so that no signal is lost between looking and waiting.
void block_signals();
// Waits up to `milliseconds` for one of them; returns its number or 0.
int wait_signal(int milliseconds, bool with_children);

// Runs the prepared run directories locally, at most `jobs` at once. The
// outcome of every run that finished is read afterwards from its directory.
// Returns the signal that interrupted the batch, or 0.
int run_locally(const std::string& kelmar, const fs::path& workdir,
                const std::vector<std::string>& names, int jobs);

// Submits the prepared run directories as one Slurm job array and waits for
// its end; cancels it on SIGINT or SIGTERM. Returns the signal that
// interrupted the batch, 0, or -1 with `error` set when Slurm failed.
struct SlurmRequest {
    std::string runner;  // this program, absolute
    std::string kelmar;  // absolute
    int jobs = 0;        // array throttle, 0 for none
    std::string partition;
};
int run_on_slurm(const SlurmRequest& request, const fs::path& workdir,
                 const std::vector<std::string>& names, std::string& error);

// One array task: runs line SLURM_ARRAY_TASK_ID of the task list of the
// work directory; returns kelmar's exit status as the task's own.
int array_task(const std::string& kelmar, const fs::path& workdir);

// A program started with an argument vector (no shell), its standard
// output captured; `status` as exit_status_of tells it, -1 when it could not
// be started.
struct Captured {
    int status = -1;
    std::string out;
    std::string err;
};
Captured run_captured(const std::vector<std::string>& argv);

// posix_spawn of `program` (found on the command search path when it holds
// no '/') with an argument vector and the signal set-up of start_kelmar;
// `actions` may be null.
pid_t spawn(const std::string& program, const std::vector<std::string>& argv,
            const posix_spawn_file_actions_t* actions, std::string& error);

}  // namespace batch
