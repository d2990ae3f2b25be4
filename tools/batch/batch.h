// kelmar-batch: many kelmar runs from one manifest, each in a directory of
// its own under the work directory, locally or as one Slurm job array, and
// a summary of what every run left behind.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/warning_line.h"

namespace batch {

namespace fs = std::filesystem;

// One line of the manifest. A dataset run names its four files TEMP LNSP
// PHIS CARD; a model run names NetCDF or GRIB files (recognised by their
// first bytes) and may add --lapse-rate=GAM and --level-up=N, and goes
// through kelmar-model. Paths are made absolute against the manifest's
// directory.
struct Run {
    std::string name;
    bool model = false;
    std::vector<fs::path> inputs;      // TEMP LNSP PHIS CARD, or the model files
    std::vector<std::string> options;  // a model run's options, as written
    std::string text;                  // the line's fields, one blank between
    int line = 0;                      // in the manifest, counted from 1
};

// The manifest's runs in order, or the refusals, each naming its line.
struct Manifest {
    std::vector<Run> runs;
    std::vector<std::string> refusals;
};
Manifest read_manifest(const fs::path& manifest, const fs::path& workdir);

// The refusals of inputs (and of the manifest itself) that are a file the
// batch writes: a run's result, report, standard error or status, or the
// summary (the same file, by device and inode, under any name).
std::vector<std::string> inputs_that_are_outputs(const Manifest& m, const fs::path& manifest,
                                                 const fs::path& workdir);

// A run name is a plain file name of the portable characters (letters,
// digits, '.', '_', '-'), not beginning with '.' or '-', and not a name the
// runner keeps for itself in the work directory.
bool plain_name(std::string_view name);

// What the first bytes of a file say it is.
enum class Kind { other, netcdf, grib };
Kind kind_of(const fs::path& file);

// The names of the run directory's entries: the inputs as links, the
// result and what the run leaves about itself.
inline constexpr const char* temp_link = "temp.d";
inline constexpr const char* lnsp_link = "lnsp.d";
inline constexpr const char* phis_link = "phis.d";
inline constexpr const char* card_link = "card";
inline constexpr const char* model_link = "input-";  // input-1, input-2, ...
inline constexpr const char* result_file = "pmsl.d";
inline constexpr const char* netcdf_result = "psl.nc";
inline constexpr const char* grib_result = "psl.grib";
inline constexpr const char* report_file = "report.txt";
inline constexpr const char* stderr_file = "stderr.txt";
inline constexpr const char* status_file = "status";
inline constexpr const char* seconds_file = "seconds";
inline constexpr const char* command_file = "command";    // the run's arguments, one a line
inline constexpr const char* identity_file = "identity";  // its line and inputs
// In the work directory: the summary, and the runner's own files (its
// lock; for a Slurm array the job script, the task list, the tasks' logs).
inline constexpr const char* summary_file = "summary.tsv";
inline constexpr const char* runner_dir = ".kelmar-batch";
inline constexpr const char* lock_file = "lock";
inline constexpr const char* task_list = "tasks";
inline constexpr const char* array_script = "array-task";

// The names under which a run's inputs are linked in its directory.
std::vector<std::string> link_names(const Run& run);

// What every run of a batch shares.
struct Programs {
    std::string kelmar;   // absolute
    std::string model;    // kelmar-model, absolute; "" when there is none
    bool strict = false;  // any warning fails the run
};

// The identity of a run as the status file records it: the manifest line,
// then each input's path, size and modification time, one a line.
std::string identity_of(const Run& run);

// Makes WORKDIR/NAME, links the run's inputs into it under fixed names,
// writes its command and identity, and removes what an earlier run left.
// False, with `error` set, on failure.
bool prepare_run(const Run& run, const fs::path& workdir, const Programs& programs,
                 std::string& error);

// The command of a run: "kelmar" (its program name wherever the program
// lies) with the linked inputs, the result and the card file by position,
// so that the card deck is never used; or "kelmar-model --report" with the
// options and the linked model files and the result.
std::vector<std::string> run_arguments(const Run& run);

// How a program is started (spawn.cpp): standard input from /dev/null,
// standard output and error to files (created, emptied) or descriptors.
struct Child {
    std::string program;  // found on the command search path when it holds no '/'
    std::vector<std::string> argv;
    std::string dir;  // its working directory; "" for the runner's
    std::string out_file, err_file;
    int out_fd = -1, err_fd = -1;  // used in place of the files when >= 0
    // KELMAR_FIELD_POINTS in the child's environment; 0 leaves the
    // runner's environment as it is.
    std::int64_t field_points = 0;
};

// Starts the child in a process group of its own, killed by SIGKILL when
// the runner dies, with nothing blocked and the default actions of SIGINT,
// SIGTERM, SIGCHLD and SIGPIPE. -1 with `error` set (the step that failed
// and its errno) when it cannot be started.
pid_t spawn(const Child& child, std::string& error);

// Sends `sig` to the child's whole process group.
void stop_child(pid_t pid, int sig);

// The field capacity a kelmar run of directory `dir` needs for the largest
// first field of its three inputs, when that is more than kelmar takes with
// the runner's environment (and no more than any capacity may be); else 0.
std::int64_t field_points_for(const fs::path& dir);

// Starts the run of directory `dir` by its command file: standard output to
// report.txt, standard error to stderr.txt; a kelmar run with the capacity
// its grid needs.
pid_t start_run(const Programs& programs, const fs::path& dir, std::string& error);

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

// Records a finished run: its seconds, then its status (the exit status,
// then the run's identity), written last and under a temporary name
// first, so that a status file is always whole and always means the run
// finished. False, with `error` naming the file, the call and its errno,
// when either could not be written.
bool record_finish(const fs::path& dir, int exit_status, double seconds, std::string& error);

// Writes `text` to `file` whole: to FILE.partial first, then renamed over
// it. False, with `error` naming the call, the file and its errno.
bool write_whole(const fs::path& file, const std::string& text, std::string& error);

// What a run directory tells about its run.
struct Outcome {
    bool finished = false;  // a status file is there
    bool kept = false;      // taken over from an earlier batch (--resume)
    bool changed = false;   // run again: its line or an input changed (--resume)
    int exit_status = -1;
    std::optional<std::int64_t> code;    // from the status line
    std::string status_name;             // the program the status line names
    std::optional<std::int64_t> fields;  // the report's "N FIELDS SAVED"
    double seconds = 0.0;
    std::int64_t warnings = 0;     // warning lines on standard error
    std::string first_error_line;  // of stderr.txt that is no warning (else the first)
    std::string first_warning;     // the first warning line of stderr.txt
    std::string identity;          // recorded in the status file, or ""
    std::string unrecorded;        // why the run's end could not be recorded
};
Outcome read_outcome(const fs::path& dir);

// A warning line: kelmar's "*** WARNING ***", or a companion's "NAME: warning: ".
using companion::warning_line;

// Whether a finished run counts as passed: exit status 0, a field saved
// (where the report tells), and under --strict no warning.
bool passed(const Outcome& o, bool strict);

// The word of summary.tsv's `outcome` column: ok, failed, no-field,
// warnings (a warning under --strict).
std::string_view outcome_word(const Outcome& o, bool strict);

// True when the dataset file reads whole, entry by entry, as the toolkit's
// record layer frames it; `entries` is then its number of entries.
bool result_reads_whole(const fs::path& file, std::int64_t& entries);

// A finished run that passed and whose result is whole (a dataset result
// with as many entries as its report says it saved, a model result not
// empty): --resume leaves it alone.
bool complete(const fs::path& dir, bool strict);

// The meaning of a status line's code, from the table of codes; "" when
// the table has none.
std::string_view code_meaning(std::string_view name, std::int64_t code);

// Writes WORKDIR/summary.tsv (finished runs, manifest order).
bool write_summary(const fs::path& workdir, const std::vector<Run>& runs,
                   const std::vector<Outcome>& outcomes, bool strict, std::string& error);

// Prints the table of finished runs (failures first), a line for each run
// that did not finish (with the reason where one is known), and the last
// line "N passed, M failed" (", K not finished" when any did not). True
// when every run finished and passed.
bool print_table(const std::vector<Run>& runs, const std::vector<Outcome>& outcomes, bool strict);

// SIGINT, SIGTERM and SIGCHLD are blocked for the whole runner and taken
// with sigtimedwait, so that no signal is lost between looking and waiting.
void block_signals();
// Waits up to `milliseconds` for one of them; returns its number or 0.
int wait_signal(int milliseconds, bool with_children);

// Takes the work directory's lock (WORKDIR/.kelmar-batch/lock, held for
// the life of the process) and writes this process's id into it. False,
// with `error` naming the runner that holds it (its pid) or the failure.
// True with `warning` set where the file system has no flock: unheld.
bool lock_workdir(const fs::path& workdir, std::string& error, std::string& warning);

// The ends of runs that could not be recorded: run name to the reason.
using Unrecorded = std::map<std::string, std::string>;

// Runs the prepared run directories locally, at most `jobs` at once. The
// outcome of every run that finished is read afterwards from its directory.
// Returns the signal that interrupted the batch, or 0.
int run_locally(const Programs& programs, const fs::path& workdir,
                const std::vector<std::string>& names, int jobs, Unrecorded& unrecorded);

// Submits the prepared run directories as one Slurm job array and waits for
// its end; cancels it on SIGINT or SIGTERM. Returns the signal that
// interrupted the batch, 0, -1 with `error` set when Slurm refused the
// array, or -2 with `error` set when the array could not be run or waited
// for (its files not written, the controller silent for 30 s).
struct SlurmRequest {
    std::string runner;  // this program, absolute
    Programs programs;
    int jobs = 0;  // array throttle, 0 for none
    std::string partition;
};
int run_on_slurm(const SlurmRequest& request, const fs::path& workdir,
                 const std::vector<std::string>& names, std::string& error);

// For each of `names` (the task list, in order) that left no status, what
// its task's log says last, where it says anything.
Unrecorded task_reasons(const fs::path& workdir, const std::vector<std::string>& names);

// One array task: runs line SLURM_ARRAY_TASK_ID of the task list of the
// work directory; returns the run's exit status as the task's own.
int array_task(const Programs& programs, const fs::path& workdir);

// A program started with an argument vector (no shell), its standard
// output and error captured, stopped after `seconds`; `status` as
// exit_status_of tells it, -1 when it could not be started or gave no
// answer in time (`timed_out`, and `err` says so).
struct Captured {
    int status = -1;
    bool timed_out = false;
    std::string out;
    std::string err;
};
Captured run_captured(const std::vector<std::string>& argv, int seconds);

}  // namespace batch
