// kelmar-batch: runs kelmar once per line of a manifest, each run in a
// directory of its own, locally or as a Slurm job array, and sums up what
// the runs left: WORKDIR/summary.tsv and a table on standard output.
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <thread>

#include "io/unit.h"
#include "tools/batch/batch.h"
#include "tools/common/command_line.h"
#include "tools/common/help_or_version.h"

namespace {

namespace fs = std::filesystem;
using namespace batch;

constexpr std::string_view usage =
    "usage: kelmar-batch [--jobs N] [--slurm] [--partition P] [--resume] [--strict]\n"
    "                    [--kelmar PATH] [--kelmar-model PATH] MANIFEST WORKDIR\n"
    "Runs kelmar once for every line \"NAME TEMP LNSP PHIS CARD\" of MANIFEST (paths\n"
    "relative to the manifest's directory unless absolute; blank lines and lines\n"
    "beginning with '#' are passed over), each run in WORKDIR/NAME/, which holds\n"
    "links to its inputs, pmsl.d (the result), report.txt, stderr.txt and status\n"
    "(kelmar's exit status). A line \"NAME FILE... [--lapse-rate=GAM] [--level-up=N]\"\n"
    "whose files are NetCDF or GRIB runs kelmar-model, its result psl.nc or\n"
    "psl.grib. WORKDIR/summary.tsv gets one line per finished run, in manifest\n"
    "order: name, exit_status, code, fields_saved, seconds, warnings, outcome\n"
    "(ok, failed, no-field, warnings), resume (kept, changed). A run that saved no\n"
    "field fails.\n"
    "\n"
    "  --jobs N        at most N runs at once (default: the number of cores); with\n"
    "                  --slurm the array's throttle (%N), unthrottled without it\n"
    "  --slurm         one Slurm job array (sbatch), one task per run, waited for\n"
    "                  with squeue\n"
    "  --partition P   the Slurm partition of the array\n"
    "  --resume        leaves alone the runs that passed, whose result reads whole\n"
    "                  and whose manifest line and inputs (size, modification\n"
    "                  time) are unchanged, and lists them in the summary all the\n"
    "                  same; a changed run is run again\n"
    "  --strict        a warning on a run's standard error fails the run\n"
    "  --kelmar PATH   the kelmar program (default: the one beside kelmar-batch)\n"
    "  --kelmar-model PATH  the kelmar-model program (default: beside kelmar)\n"
    "  --help, -h      this text; --version the version\n"
    "\n"
    "Exit status: 0 when every run passed, 1 when one did not (or did not\n"
    "finish, or a status, the summary or the table could not be written, or\n"
    "the Slurm controller stopped answering), 2 for a bad command line or\n"
    "manifest, a work directory in use by another kelmar-batch, or when Slurm\n"
    "refused the array, 128 + the signal when SIGINT or SIGTERM stopped the\n"
    "batch (the runs that finished stay in the summary).";

// What parse read from the command line. An empty string or a jobs of 0 means the option was not
// given, and the code that uses it picks the default.
struct Options {
    int jobs = 0;
    bool slurm = false, resume = false, strict = false;
    std::string partition, kelmar, model;
    std::string array_task;  // the work directory of a Slurm array task
    std::vector<std::string> files;
};

// Ends the process with status 2, the one for a bad command line or manifest. It does not return,
// so callers go on as if the condition it guards holds.
[[noreturn]] void refuse(const std::string& message) {
    std::cerr << "kelmar-batch: " << message << "\n";
    std::exit(2);
}

// The range is tested only when the text parsed, and its upper end keeps the cast to int lossless.
int positive(std::string_view text, std::string_view option) {
    std::int64_t v = 0;
    if (!companion::whole_number(text, v) || v < 1 || v > 1000000)
        refuse(std::string(option) + " needs a whole number from 1 to 1000000, not \"" +
               std::string(text) + "\"");
    return static_cast<int>(v);
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string_view value;
        // Accepts both "--name value" and "--name=value" and leaves the text in `value`. The first
        // form also moves `i` on, so the value is not read again as an argument of its own.
        const auto take = [&](std::string_view name) {
            if (arg == name) {
                if (i + 1 >= argc) refuse(std::string(name) + " needs a value");
                value = argv[++i];
                return true;
            }
            // The '=' must follow the name at once: "--kelmar-model=/x" begins with "--kelmar"
            // too, but its character at index 8 is '-', so it is not taken for --kelmar. The size
            // test keeps that index inside the argument.
            if (arg.starts_with(name) && arg.size() > name.size() && arg[name.size()] == '=') {
                value = arg.substr(name.size() + 1);
                return true;
            }
            return false;
        };
        if (arg == "--slurm") {
            o.slurm = true;
        } else if (arg == "--resume") {
            o.resume = true;
        } else if (arg == "--strict") {
            o.strict = true;
        } else if (take("--jobs")) {
            o.jobs = positive(value, "--jobs");
        } else if (take("--partition")) {
            o.partition = value;
        } else if (take("--kelmar-model")) {
            o.model = value;
        } else if (take("--kelmar")) {
            o.kelmar = value;
        } else if (take("--array-task")) {
            o.array_task = value;  // the task of a job array, started by sbatch
        } else if (arg.starts_with("-") && arg != "-") {
            // Reached only after every known option has been tried. A lone "-" is not refused here
            // but counts as a file.
            refuse("unknown option \"" + std::string(arg) +
                   "\"; kelmar-batch --help tells the usage");
        } else {
            o.files.emplace_back(arg);
        }
    }
    // Checked after the loop, so --partition may stand before or after --slurm.
    if (!o.partition.empty() && !o.slurm) refuse("--partition goes with --slurm");
    return o;
}

// The regular-file test matters because a directory's execute bit only means it can be searched,
// and access() would accept it.
bool executable(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec) && access(p.c_str(), X_OK) == 0;
}

// This program as an absolute path: the system's own link to it where there
// is one (/proc/self/exe), else argv[0] when it names a file, else the first
// match on the command search path.
fs::path this_program(const char* argv0) {
    std::error_code ec;
    // When the link cannot be read, or names a file that is no longer there, the search goes on
    // with argv[0].
    if (const fs::path exe = fs::read_symlink("/proc/self/exe", ec); !ec && executable(exe))
        return exe;
    const std::string_view a(argv0);
    // A name with a slash is a path from the current directory and is not looked up in PATH, as in
    // a shell.
    if (a.find('/') != std::string_view::npos) return fs::absolute(a);
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "";
    while (!dirs.empty()) {
        // With "/a:/b" the first pass tries /a and leaves "/b"; the second finds no colon, so
        // substr takes the whole rest and the loop ends after it. An empty entry ahead of a colon
        // stands for the current directory.
        const std::size_t colon = dirs.find(':');
        const fs::path dir(dirs.substr(0, colon));
        if (executable(dir / a)) return fs::absolute(dir / a);
        dirs = colon == std::string_view::npos ? "" : dirs.substr(colon + 1);
    }
    return fs::absolute(a);
}

// kelmar must exist, whatever the manifest holds. kelmar-model may be absent unless it was named
// by option: p.model then stays empty, and main refuses a manifest that has a model run.
Programs find_programs(const Options& o, const fs::path& self) {
    Programs p;
    const fs::path k = o.kelmar.empty() ? self.parent_path() / "kelmar" : fs::absolute(o.kelmar);
    if (!executable(k)) refuse("no kelmar program at " + k.string() + " (--kelmar PATH names one)");
    p.kelmar = k.lexically_normal().string();
    // The default is looked for beside the kelmar chosen above, so --kelmar alone moves both
    // programs to another directory.
    const fs::path m = o.model.empty() ? k.parent_path() / "kelmar-model" : fs::absolute(o.model);
    if (!o.model.empty() && !executable(m)) refuse("no kelmar-model program at " + m.string());
    if (executable(m)) p.model = m.lexically_normal().string();
    p.strict = o.strict;
    return p;
}

int default_jobs() {
    // The library may answer 0 when it cannot tell the number of cores; one run at a time is then
    // the fallback.
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? static_cast<int>(n) : 1;
}

// What --resume makes of each run: kept as it stands, changed since it ran
// (its line or an input; run again), or simply run.
enum class Resumed { run, kept, changed };

// Completeness is judged first, so `changed` marks only a run that had passed before; a failed or
// unfinished one is simply run again. The identity holds the manifest line and each input's size,
// modification time and path, so touching an input is enough to make a run `changed`.
Resumed resumed(const Run& run, const fs::path& workdir, bool strict) {
    const fs::path dir = workdir / run.name;
    if (!complete(dir, strict)) return Resumed::run;
    // A status written by hand (the README's job script) records no
    // identity, and is taken as it is.
    const std::string recorded = read_outcome(dir).identity;
    return recorded.empty() || recorded == identity_of(run) ? Resumed::kept : Resumed::changed;
}

// Makes every run's directory ready, except those --resume keeps; `to_run`
// gets the names of the others, in manifest order. A run whose directory
// cannot be made ready is not run, the reason in `not_ready`.
std::vector<Resumed> prepare_runs(const std::vector<Run>& runs, const fs::path& workdir,
                                  const Options& o, const Programs& programs,
                                  std::vector<std::string>& to_run, Unrecorded& not_ready) {
    // Runs parallel to `runs`, index for index; summarise relies on that.
    std::vector<Resumed> how(runs.size(), Resumed::run);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (o.resume) how[i] = resumed(runs[i], workdir, o.strict);
        // A kept run must not reach prepare_run, which removes the status and results of the
        // earlier run.
        if (how[i] == Resumed::kept) continue;
        std::string error;
        if (prepare_run(runs[i], workdir, programs, error))
            to_run.push_back(runs[i].name);
        else
            not_ready[runs[i].name] = "not run: " + error;
    }
    return how;
}

// How the batch ended, passed from run_batch to summarise and to main's exit status. `unrecorded`
// gives reasons by run name, while `not_run` is one reason for the whole batch.
struct Ended {
    int signal = 0;              // SIGINT or SIGTERM stopped the batch
    bool slurm_refused = false;  // sbatch refused the array
    std::string not_run;         // why the runs that did not finish did not
    Unrecorded unrecorded;
};

Ended run_batch(const Options& o, const fs::path& self, const Programs& programs,
                const fs::path& workdir, const std::vector<std::string>& to_run) {
    Ended ended;
    // A signal reported here ends the batch before any run starts; main still writes the summary
    // from what the directories hold.
    ended.signal = wait_signal(0, false);
    if (ended.signal != 0) return ended;
    if (!o.slurm) {
        ended.signal = run_locally(programs, workdir, to_run, o.jobs > 0 ? o.jobs : default_jobs(),
                                   ended.unrecorded);
        return ended;
    }
    std::string error;
    // Zero or more is the signal that stopped the batch, 0 for none. A negative result is a
    // failure explained in `error`, and of those only -1 means that sbatch refused the array.
    const int r =
        run_on_slurm({self.string(), programs, o.jobs, o.partition}, workdir, to_run, error);
    if (r >= 0) {
        ended.signal = r;
        ended.unrecorded = task_reasons(workdir, to_run);
        return ended;
    }
    std::cerr << "kelmar-batch: " << error << "\n";
    ended.slurm_refused = r == -1;
    ended.not_run = error;
    return ended;
}

// The summary and the table from every run directory; true when every run
// finished and passed and the summary was written.
bool summarise(const std::vector<Run>& runs, const std::vector<Resumed>& how,
               const fs::path& workdir, const Ended& ended, bool strict) {
    std::vector<Outcome> outcomes;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        Outcome o = read_outcome(workdir / runs[i].name);
        o.kept = how[i] == Resumed::kept;
        o.changed = how[i] == Resumed::changed;
        // A reason recorded for this very run goes before the batch-wide one, which is given only
        // to runs without a finished outcome. After a refused array, kept runs therefore stay free
        // of it.
        if (const auto it = ended.unrecorded.find(runs[i].name); it != ended.unrecorded.end())
            o.unrecorded = it->second;
        else if (!o.finished)
            o.unrecorded = ended.not_run;
        if (!o.unrecorded.empty())
            std::cerr << "kelmar-batch: " << runs[i].name << ": " << o.unrecorded << "\n";
        outcomes.push_back(std::move(o));
    }
    std::string error;
    const bool written = write_summary(workdir, runs, outcomes, strict, error);
    if (!written) std::cerr << "kelmar-batch: the summary could not be written: " << error << "\n";
    // The table is printed even when the summary failed, so the outcomes are still shown; the
    // failure is then told on both streams.
    const bool all_passed = print_table(runs, outcomes, strict);
    if (!written) std::cout << "the summary could not be written: " << error << std::endl;
    // Tested after the last write, so a full disk or closed pipe noticed by then fails the batch.
    if (!std::cout) {
        std::cerr << "kelmar-batch: the table could not be written to standard output\n";
        return false;
    }
    return all_passed && written;
}

}  // namespace

int main(int argc, char** argv) {
    companion::answer_help_or_version(argc, argv, "kelmar-batch", usage);
    // A closed standard stream must not lend its number to the lock or to a
    // pipe of a Slurm command.
    io::hold_standard_streams();
    const Options o = parse(argc, argv);
    const fs::path self = this_program(argv[0]);
    const Programs programs = find_programs(o, self);
    // An array task leaves here, before the lock: the runner that submitted the array holds it
    // while waiting, and a task asking for it would be turned away.
    if (!o.array_task.empty()) return array_task(programs, fs::absolute(o.array_task));
    if (o.files.size() != 2)
        refuse("needs MANIFEST and WORKDIR; kelmar-batch --help tells the usage");

    const fs::path workdir = fs::absolute(o.files[1]).lexically_normal();
    Manifest m = read_manifest(o.files[0], workdir);
    // Compared only for a manifest read without refusals, since the outputs are worked out from
    // its runs.
    if (m.refusals.empty()) m.refusals = inputs_that_are_outputs(m, o.files[0], workdir);
    for (const std::string& r : m.refusals) std::cerr << "kelmar-batch: " << r << "\n";
    if (!m.refusals.empty()) refuse("the manifest is refused; nothing was run");
    if (m.runs.empty()) refuse(o.files[0] + " names no run");
    // Checked before the lock and before any directory is touched, so a missing program leaves
    // earlier results as they were.
    for (const Run& run : m.runs)
        if (run.model && programs.model.empty())
            refuse(o.files[0] + ":" + std::to_string(run.line) + ": the files of " + run.name +
                   " are NetCDF or GRIB, and there is no kelmar-model beside " + programs.kelmar +
                   " (--kelmar-model PATH names one)");

    std::string error;
    std::string warning;
    // Must come before prepare_runs, which deletes earlier outcomes that another runner could be
    // using. A true result may still carry a warning, when the file system cannot lock.
    if (!lock_workdir(workdir, error, warning)) refuse(error);
    if (!warning.empty()) std::cerr << "kelmar-batch: " << warning << "\n";
    block_signals();
    std::vector<std::string> to_run;
    Unrecorded not_ready;
    const std::vector<Resumed> how = prepare_runs(m.runs, workdir, o, programs, to_run, not_ready);
    Ended ended = run_batch(o, self, programs, workdir, to_run);
    // Adds the runs that never got a ready directory, so that summarise can give their reasons; it
    // has to happen before that call.
    ended.unrecorded.merge(not_ready);
    const bool all_passed = summarise(m.runs, how, workdir, ended, o.strict);
    // The signal goes first, as a stopped batch usually has unfinished runs as well: SIGINT gives
    // 128 + 2 = 130, SIGTERM 128 + 15 = 143. A refused array comes next, ahead of the plain 1.
    if (ended.signal > 0) return 128 + ended.signal;
    if (ended.slurm_refused) return 2;
    return all_passed ? 0 : 1;
}
