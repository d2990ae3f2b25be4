// kelmar-batch: runs kelmar once per line of a manifest, each run in a
// directory of its own, locally or as a Slurm job array, and sums up what
// the runs left: WORKDIR/summary.tsv and a table on standard output.
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "tools/batch/batch.h"
#include "tools/common/help_or_version.h"

namespace {

namespace fs = std::filesystem;
using namespace batch;

constexpr std::string_view usage =
    "usage: kelmar-batch [--jobs N] [--slurm] [--partition P] [--resume] [--kelmar PATH]\n"
    "                    MANIFEST WORKDIR\n"
    "Runs kelmar once for every line \"NAME TEMP LNSP PHIS CARD\" of MANIFEST (paths\n"
    "relative to the manifest's directory unless absolute; blank lines and lines\n"
    "beginning with '#' are passed over), each run in WORKDIR/NAME/, which holds\n"
    "links to its inputs, pmsl.d (the result), report.txt, stderr.txt and status\n"
    "(kelmar's exit status). WORKDIR/summary.tsv gets one line per finished run, in\n"
    "manifest order: name, exit_status, code, fields_saved, seconds.\n"
    "\n"
    "  --jobs N        at most N runs at once (default: the number of cores); with\n"
    "                  --slurm the array's throttle (%N), unthrottled without it\n"
    "  --slurm         one Slurm job array (sbatch), one task per run, waited for\n"
    "                  with squeue\n"
    "  --partition P   the Slurm partition of the array\n"
    "  --resume        leaves alone the runs whose status is 0 and whose result\n"
    "                  reads whole, and lists them in the summary all the same\n"
    "  --kelmar PATH   the kelmar program (default: the one beside kelmar-batch)\n"
    "  --help, -h      this text; --version the version\n"
    "\n"
    "Exit status: 0 when every run exited 0, 1 when one did not (or did not\n"
    "finish), 2 for a bad command line or manifest or when Slurm refused the\n"
    "array, 128 + the signal when SIGINT or SIGTERM stopped the batch (the runs\n"
    "that finished stay in the summary).";

struct Options {
    // 0 stands for "not given": a local batch then uses default_jobs, while a Slurm batch gets the
    // 0 passed on.
    int jobs = 0;
    bool slurm = false, resume = false;
    std::string partition, kelmar;
    std::string array_task;  // the work directory of a Slurm array task
    std::vector<std::string> files;
};

// Ends the process with status 2 through std::exit, so destructors of the callers' local objects
// do not run.
[[noreturn]] void refuse(const std::string& message) {
    std::cerr << "kelmar-batch: " << message << "\n";
    std::exit(2);
}

// from_chars skips no blanks and accepts no plus sign, and the check of end rejects trailing text.
// So "4" gives 4, while "", "+4", "4x", "0" and a number too large for int are all refused.
int positive(std::string_view text, std::string_view option) {
    int v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < 1)
        refuse(std::string(option) + " needs a whole number from 1, not \"" + std::string(text) +
               "\"");
    return v;
}

// Options and file names may come in any order, and a repeated option keeps its last value. A lone
// "-" counts as a file name.
Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string_view value;
        // Matches an option in either form and leaves its value in value. "--jobs 4" also moves i
        // past the 4, so the loop does not see it as a file name; "--jobs=4" is cut after the
        // equals sign.
        const auto take = [&](std::string_view name) {
            if (arg == name) {
                if (i + 1 >= argc) refuse(std::string(name) + " needs a value");
                value = argv[++i];
                return true;
            }
            // The size is tested before the character is read, and the equals sign is required, so
            // "--jobsx=4" does not pass for --jobs.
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
        } else if (take("--jobs")) {
            o.jobs = positive(value, "--jobs");
        } else if (take("--partition")) {
            o.partition = value;
        } else if (take("--kelmar")) {
            o.kelmar = value;
        } else if (take("--array-task")) {
            o.array_task = value;  // the task of a job array, started by sbatch
        } else if (arg.starts_with("-") && arg != "-") {
            refuse("unknown option \"" + std::string(arg) +
                   "\"; kelmar-batch --help tells the usage");
        } else {
            o.files.emplace_back(arg);
        }
    }
    // Checked after the loop so that --partition may stand before --slurm.
    if (!o.partition.empty() && !o.slurm) refuse("--partition goes with --slurm");
    return o;
}

// The test for a regular file is needed because access also grants X_OK on directories that can be
// searched.
bool executable(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec) && access(p.c_str(), X_OK) == 0;
}

// This program as an absolute path: the system's own link to it where there
// is one (/proc/self/exe), else argv[0] when it names a file, else the first
// match on the command search path.
fs::path this_program(const char* argv0) {
    std::error_code ec;
    // The link's target is tested too: on Linux it no longer names a file once the running program
    // has been deleted or replaced, and argv[0] is tried instead.
    if (const fs::path exe = fs::read_symlink("/proc/self/exe", ec); !ec && executable(exe))
        return exe;
    const std::string_view a(argv0);
    if (a.find('/') != std::string_view::npos) return fs::absolute(a);
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "";
    while (!dirs.empty()) {
        const std::size_t colon = dirs.find(':');
        // Without a further colon, substr takes the whole rest. An empty entry between two colons
        // gives an empty dir, so the name is looked up in the current directory.
        const fs::path dir(dirs.substr(0, colon));
        if (executable(dir / a)) return fs::absolute(dir / a);
        dirs = colon == std::string_view::npos ? "" : dirs.substr(colon + 1);
    }
    return fs::absolute(a);
}

// A path given with --kelmar is taken relative to the current directory, the default from this
// program's own directory. The result is absolute, so it holds in whatever directory a run starts.
std::string find_kelmar(const Options& o, const fs::path& self) {
    const fs::path k = o.kelmar.empty() ? self.parent_path() / "kelmar" : fs::absolute(o.kelmar);
    if (!executable(k)) refuse("no kelmar program at " + k.string() + " (--kelmar PATH names one)");
    return k.lexically_normal().string();
}

int default_jobs() {
    // The standard lets hardware_concurrency return 0 when the number is not known; one run at a
    // time is then used.
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? static_cast<int>(n) : 1;
}

// Makes every run's directory ready, except those --resume keeps (true in
// the result); `to_run` gets the names of the others, in manifest order.
std::vector<bool> prepare_runs(const std::vector<Run>& runs, const fs::path& workdir, bool resume,
                               std::vector<std::string>& to_run) {
    // Shares its index with runs, which is how summarise later matches the two.
    std::vector<bool> kept(runs.size(), false);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        // Has to be asked before prepare_run, which deletes the status and result that complete
        // looks at.
        if (resume && complete(workdir / runs[i].name)) {
            kept[i] = true;
            continue;
        }
        std::string error;
        // A failure here ends the batch before any run has started, but directories made ready
        // earlier in the loop have already lost their old status and result.
        if (!prepare_run(runs[i], workdir, error)) refuse(error);
        to_run.push_back(runs[i].name);
    }
    return kept;
}

struct Ended {
    int signal = 0;             // SIGINT or SIGTERM stopped the batch
    bool slurm_failed = false;  // sbatch or squeue failed
};

Ended run_batch(const Options& o, const fs::path& self, const std::string& kelmar,
                const fs::path& workdir, const std::vector<std::string>& to_run) {
    Ended ended;
    // Finds a signal that came while the directories were being made ready, so that nothing is
    // started or submitted after it.
    ended.signal = wait_signal(0, false);
    if (ended.signal != 0) return ended;
    if (!o.slurm) {
        ended.signal = run_locally(kelmar, workdir, to_run, o.jobs > 0 ? o.jobs : default_jobs());
        return ended;
    }
    std::string error;
    ended.signal = run_on_slurm({self.string(), kelmar, o.jobs, o.partition}, workdir, to_run, error);
    // A negative return means that Slurm failed, with the reason in error. Ended is then set
    // afresh, so that signal holds only 0 or a signal's number.
    if (ended.signal < 0) {
        std::cerr << "kelmar-batch: " << error << "\n";
        ended = Ended{0, true};
    }
    return ended;
}

// The summary and the table from every run directory; true when every run
// finished with exit status 0.
bool summarise(const std::vector<Run>& runs, const std::vector<bool>& kept,
               const fs::path& workdir) {
    std::vector<Outcome> outcomes;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        outcomes.push_back(read_outcome(workdir / runs[i].name));
        outcomes.back().kept = kept[i];
    }
    std::string error;
    // A summary that cannot be written is reported, but the table is still printed and alone
    // decides the return value.
    if (!write_summary(workdir, runs, outcomes, error))
        std::cerr << "kelmar-batch: " << error << "\n";
    return print_table(runs, outcomes);
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before parse, which has no case for --help or --version and would refuse them as
    // unknown.
    companion::answer_help_or_version(argc, argv, "kelmar-batch", usage);
    const Options o = parse(argc, argv);
    const fs::path self = this_program(argv[0]);
    const std::string kelmar = find_kelmar(o, self);
    // A task of the array turns off here, before the check for two file names and before any
    // directory is prepared, which the submitting process has done.
    if (!o.array_task.empty()) return array_task(kelmar, fs::absolute(o.array_task));
    if (o.files.size() != 2) refuse("needs MANIFEST and WORKDIR; kelmar-batch --help tells the usage");

    const fs::path workdir = fs::absolute(o.files[1]).lexically_normal();
    // Takes workdir as well because it also checks what already lies under the link names in each
    // run's directory.
    const Manifest m = read_manifest(o.files[0], workdir);
    // Prints all refusals before giving up, so one attempt shows every bad line.
    for (const std::string& r : m.refusals) std::cerr << "kelmar-batch: " << r << "\n";
    if (!m.refusals.empty()) refuse("the manifest is refused; nothing was run");
    if (m.runs.empty()) refuse(o.files[0] + " names no run");

    // Comes before the preparation, so a signal arriving from here on is left for wait_signal to
    // find and the summary can still be written.
    block_signals();
    std::vector<std::string> to_run;
    const std::vector<bool> kept = prepare_runs(m.runs, workdir, o.resume, to_run);
    const Ended ended = run_batch(o, self, kelmar, workdir, to_run);
    const bool all_passed = summarise(m.runs, kept, workdir);
    // A signal outranks a Slurm failure, which outranks a failed run. SIGINT, number 2, gives 130
    // and SIGTERM, number 15, gives 143.
    if (ended.signal > 0) return 128 + ended.signal;
    if (ended.slurm_failed) return 2;
    return all_passed ? 0 : 1;
}
