// kelmar-batch end to end: twenty runs of inputs of different lengths from
// dsgen, one with a temperature file cut inside a record and one whose card
// asks for a level that does not exist, run locally and as a Slurm job
// array; the summary against what each run's report, status and result
// say; the results of both ways and of plain kelmar runs byte for byte;
// --resume; the manifest's refusals; and an interrupted batch.
//
// The Slurm cases run where a Slurm is up (SLURM_CONF names its
// configuration and sinfo answers), as scripts/slurm starts one for CI.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "tools/companions.h"

namespace {

namespace fs = std::filesystem;
using support::read_file;
using support::RunResult;
using support::TempDir;
using support::write_file;

const std::string batch_binary = BATCH_BINARY;
const std::string summary_header =
    "name\texit_status\tcode\tfields_saved\tseconds\twarnings\toutcome\tresume";

// A card: GAM in columns 11-20, NLVLUP in 21-25.
std::string card(int nlvlup) { return "PMSL         0.0065    " + std::to_string(nlvlup) + "\n"; }

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> f;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        f.push_back(line.substr(start, tab - start));
    f.push_back(line.substr(start));
    return f;
}

// What a run directory's report says, read here on its own: the code of
// the status line (its last eight columns) and the count of the "FIELDS
// SAVED" line, "" where the report has none.
struct ReportSays {
    std::string code, fields;
};
ReportSays report_says(const fs::path& report) {
    ReportSays r;
    for (const std::string& line : lines_of(read_file(report))) {
        if (line.find(" FIELDS SAVED") != std::string::npos)
            r.fields = std::to_string(std::stoll(line.substr(1)));
        if (line.find("  END  ") == 9 && line.size() == 104)
            r.code = std::to_string(std::stoll(line.substr(96)));
    }
    return r;
}

std::string trimmed_file(const fs::path& p) {
    std::string s = read_file(p);
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

struct Expect {
    std::string name;
    int exit_status;
    std::string code;
    std::string fields;  // "?" where the count is whatever the report says
};

// The twenty runs: run01 ... with 1, 2, ... steps; "cut" and "nolevel" in
// the middle of the manifest, so that "failures first" is seen.
class Batch : public ::testing::Test {
protected:
    static inline TempDir* inputs = nullptr;
    static inline std::vector<Expect> expected;
    static inline RunResult local;  // the shared local batch, --jobs 4

    static fs::path manifest() { return inputs->path() / "manifest"; }
    static fs::path local_work() { return inputs->path() / "work"; }

    static void SetUpTestSuite() {
        inputs = new TempDir;
        write_file(inputs->path() / "card", card(0));
        write_file(inputs->path() / "card9", card(9));
        std::string m = "# twenty runs\n\n";
        for (int k = 1; k <= 18; ++k) {
            char name[16];
            std::snprintf(name, sizeof name, "run%02d", k);
            const std::string dir = std::string("in") + name;
            companions::dsgen(*inputs,
                              {"--grid", "24x12", "--steps", std::to_string(k), "--dir", dir});
            m += std::string(name) + " " + dir + "/temp.d " + dir + "/lnsp.d\t" + dir +
                 "/phis.d card\n";
            expected.push_back({name, 0, "0", std::to_string(k)});
            if (k == 6) {
                // Three steps of five levels, cut in the middle of the
                // eighth of fifteen equal entries.
                const std::string temp = read_file(inputs->path() / "inrun03" / "temp.d");
                const std::size_t entry = temp.size() / 15;
                write_file(inputs->path() / "cut.d", temp.substr(0, 7 * entry + entry / 2));
                m += "cut cut.d inrun03/lnsp.d inrun03/phis.d card\n";
                expected.push_back({"cut", 134, "-7", "?"});
            }
            if (k == 12) {
                m += "  # a level above the five there are\n";
                m += "nolevel inrun05/temp.d inrun05/lnsp.d inrun05/phis.d card9\n";
                expected.push_back({"nolevel", 134, "-99", ""});
            }
        }
        write_file(manifest(), m);
        local = support::run_program(batch_binary, {"--jobs", "4", "manifest", "work"},
                                     inputs->path(), "", 60, "kelmar-batch");
    }
    static void TearDownTestSuite() {
        delete inputs;
        inputs = nullptr;
        expected.clear();
    }
};

// The summary of `work` holds, line for line in manifest order, what each
// run directory's status, report and result say, and what the runs are
// known to give.
void expect_summary(const fs::path& work, const std::vector<Expect>& runs) {
    const std::vector<std::string> lines = lines_of(read_file(work / "summary.tsv"));
    ASSERT_EQ(lines.size(), runs.size() + 1);
    EXPECT_EQ(lines[0], summary_header);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const Expect& e = runs[i];
        const std::vector<std::string> f = split_tabs(lines[i + 1]);
        ASSERT_EQ(f.size(), 8u) << lines[i + 1];
        const fs::path dir = work / e.name;
        const ReportSays says = report_says(dir / "report.txt");
        EXPECT_EQ(f[0], e.name);
        EXPECT_EQ(f[1], lines_of(read_file(dir / "status")).at(0)) << e.name;
        EXPECT_EQ(f[1], std::to_string(e.exit_status)) << e.name;
        EXPECT_EQ(f[2], says.code) << e.name;
        EXPECT_EQ(f[2], e.code) << e.name;
        EXPECT_EQ(f[3], says.fields) << e.name;
        if (e.fields != "?") {
            EXPECT_EQ(f[3], e.fields) << e.name;
        }
        if (!f[3].empty()) {
            EXPECT_EQ(std::to_string(companions::read_fields(dir / "pmsl.d").size()), f[3])
                << e.name;
        }
        EXPECT_GE(std::stod(f[4]), 0.0) << e.name;
        EXPECT_EQ(f[5], "0") << e.name;  // dsgen's data draws no warning
        EXPECT_EQ(f[6], e.exit_status == 0 ? "ok" : "failed") << e.name;
    }
}

TEST_F(Batch, LocalSummaryHoldsWhatEveryRunSays) {
    EXPECT_EQ(local.exit_status, 1) << local.err;
    expect_summary(local_work(), expected);
    EXPECT_EQ(companions::read_fields(local_work() / "run18" / "pmsl.d").size(), 18u);
}

TEST_F(Batch, TableListsTheFailuresFirstWithTheirMeaning) {
    const std::vector<std::string> lines = lines_of(local.out);
    ASSERT_EQ(lines.size(), 22u) << local.out;  // heading, 20 runs, the count
    EXPECT_EQ(lines.back(), "18 passed, 2 failed");
    EXPECT_TRUE(lines[1].starts_with("FAILED cut ")) << lines[1];
    EXPECT_NE(lines[1].find("KELMAR -7"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("the temperature file breaks off inside an entry"), std::string::npos);
    EXPECT_TRUE(lines[2].starts_with("FAILED nolevel ")) << lines[2];
    EXPECT_NE(lines[2].find("KELMAR -99"), std::string::npos) << lines[2];
    EXPECT_NE(lines[2].find("NLVLUP is not smaller than the number of levels"), std::string::npos);
    for (std::size_t i = 3; i < 21; ++i) EXPECT_TRUE(lines[i].starts_with("ok ")) << lines[i];
}

// Each run is the run a job script makes of kelmar in a directory with the
// same file names: report and result byte for byte, the same exit status.
TEST_F(Batch, EveryRunIsAPlainKelmarRun) {
    for (const Expect& e : expected) {
        TempDir plain;
        for (const char* link : {"temp.d", "lnsp.d", "phis.d", "card"})
            fs::copy_file(local_work() / e.name / link, plain / link);
        const RunResult r = support::run_program(support::kelmar_binary(),
                                                 {"temp.d", "lnsp.d", "phis.d", "pmsl.d", "card"},
                                                 plain.path(), "", 30, "kelmar");
        EXPECT_EQ(r.exit_status, e.exit_status) << e.name;
        EXPECT_EQ(r.out, read_file(local_work() / e.name / "report.txt")) << e.name;
        EXPECT_EQ(r.err, read_file(local_work() / e.name / "stderr.txt")) << e.name;
        EXPECT_EQ(read_file(plain / "pmsl.d"), read_file(local_work() / e.name / "pmsl.d"))
            << e.name;
    }
}

// --resume leaves alone what finished whole: the seconds of a kept run stay
// as they were written. A removed result, a result cut short and the two
// failures are run again.
TEST_F(Batch, ResumeRerunsOnlyWhatDidNotFinishWhole) {
    TempDir work;
    RunResult r = support::run_program(batch_binary, {"--jobs", "4", manifest().string(), "w"},
                                       work.path(), "", 60, "kelmar-batch");
    ASSERT_EQ(r.exit_status, 1) << r.err;
    for (const Expect& e : expected) write_file(work / "w" / e.name / "seconds", "99.000\n");
    fs::remove(work / "w" / "run05" / "pmsl.d");
    const std::string whole = read_file(work / "w" / "run09" / "pmsl.d");
    write_file(work / "w" / "run09" / "pmsl.d", whole.substr(0, whole.size() - 3));

    r = support::run_program(batch_binary, {"--resume", manifest().string(), "w"}, work.path(), "",
                             60, "kelmar-batch");
    EXPECT_EQ(r.exit_status, 1) << r.err;
    expect_summary(work / "w", expected);
    std::map<std::string, std::string> seconds, resume;
    for (const std::string& line : lines_of(read_file(work / "w" / "summary.tsv"))) {
        const std::vector<std::string> f = split_tabs(line);
        seconds[f[0]] = f[4];
        resume[f[0]] = f.size() == 8 ? f[7] : "?";
    }
    for (const Expect& e : expected) {
        const bool rerun = e.name == "run05" || e.name == "run09" || e.exit_status != 0;
        EXPECT_EQ(seconds[e.name] != "99.000", rerun) << e.name;
        EXPECT_EQ(resume[e.name], rerun ? "" : "kept") << e.name;
    }
    EXPECT_EQ(read_file(work / "w" / "run09" / "pmsl.d"), whole);
    EXPECT_EQ(lines_of(r.out).back(), "18 passed, 2 failed");
}

// Where Slurm is up: the path of sinfo, or "".
std::string slurm_client() {
    if (!std::getenv("SLURM_CONF")) return "";
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const fs::path sinfo = fs::path(dir) / "sinfo";
        if (access(sinfo.c_str(), X_OK) == 0) {
            TempDir here;
            const RunResult r =
                support::run_program(sinfo, {"--noheader", "--format=%a"}, here.path());
            return r.exit_status == 0 && r.out.find("up") != std::string::npos ? sinfo.string()
                                                                               : "";
        }
    }
    return "";
}

#define SKIP_WITHOUT_SLURM()                                                       \
    if (slurm_client().empty())                                                    \
    GTEST_SKIP() << "no Slurm is up (SLURM_CONF unset or sinfo does not answer); " \
                    "scripts/slurm start DIR starts one"

// The array's runs are the local runs byte for byte. The work directory's
// name holds characters a shell would act on and those of Slurm's file name
// patterns; nothing acts on them.
TEST_F(Batch, SlurmArrayGivesTheLocalResults) {
    SKIP_WITHOUT_SLURM();
    TempDir work;
    const std::string name = "w$(touch${IFS}pwned);'\"`touch x`%a%j\\x";
    const RunResult r =
        support::run_program(batch_binary, {"--slurm", "--jobs", "4", manifest().string(), name},
                             work.path(), "", 100, "kelmar-batch");
    EXPECT_EQ(r.exit_status, 1) << r.err;
    ASSERT_FALSE(lines_of(r.out).empty()) << r.err;
    EXPECT_EQ(lines_of(r.out).back(), "18 passed, 2 failed");
    expect_summary(work / name, expected);
    for (const Expect& e : expected)
        for (const char* file : {"pmsl.d", "report.txt", "stderr.txt", "status"})
            EXPECT_EQ(read_file(work / name / e.name / file),
                      read_file(local_work() / e.name / file))
                << e.name << " " << file;
    EXPECT_FALSE(fs::exists(work / "pwned"));
    EXPECT_FALSE(fs::exists(work / name / "pwned"));
    EXPECT_FALSE(fs::exists(work / "x"));
}

// A run that ends without a status line (a card field that is not a
// number: exit status 2) has an empty code and fields count, and the table
// gives the first line it wrote on standard error as its meaning.
TEST(BatchRun, EndWithoutStatusLine) {
    TempDir dir;
    companions::dsgen(dir, {"--grid", "12x6", "--steps", "1"});
    write_file(dir / "card", "PMSL      0.0065x      0\n");
    write_file(dir / "manifest", "bad temp.d lnsp.d phis.d card\n");
    const RunResult r = support::run_program(batch_binary, {"manifest", "work"}, dir.path(), "", 30,
                                             "kelmar-batch");
    EXPECT_EQ(r.exit_status, 1) << r.err;
    const std::vector<std::string> summary = lines_of(read_file(dir / "work" / "summary.tsv"));
    ASSERT_EQ(summary.size(), 2u);
    EXPECT_TRUE(summary[1].starts_with("bad\t2\t\t\t")) << summary[1];
    const std::string first_error = lines_of(read_file(dir / "work" / "bad" / "stderr.txt")).at(0);
    const std::vector<std::string> table = lines_of(r.out);
    ASSERT_EQ(table.size(), 3u) << r.out;
    EXPECT_TRUE(table[1].starts_with("FAILED bad ")) << table[1];
    EXPECT_TRUE(table[1].ends_with("  " + first_error)) << table[1];
    EXPECT_EQ(table[2], "0 passed, 1 failed");
}

struct Refusal {
    const char* what;
    std::string manifest;
    std::string says;  // on standard error, after "manifest:"
};

// A bad manifest is refused, every bad line named, and nothing is made.
TEST(BatchManifest, RefusedBeforeAnythingRuns) {
    const std::string ok = " t.d l.d p.d card\n";
    const std::vector<Refusal> cases = {
        {"four fields", "a t.d l.d p.d\n", "1: 4 fields, not 5"},
        {"six fields", "# c\na t.d l.d p.d card x\n", "2: 6 fields, not 5"},
        {"a name twice", "a" + ok + "b" + ok + "a" + ok, "3: the name \"a\" is used twice"},
        {"a path as name", "d/a" + ok, "1: the name \"d/a\" is not a plain file name"},
        {"a parent directory", ".." + ok, "1: the name \"..\" is not a plain file name"},
        {"a hidden name", ".kelmar-batch" + ok, "1: the name \".kelmar-batch\" is not a plain"},
        {"an option", "-a" + ok, "1: the name \"-a\" is not a plain file name"},
        {"shell text", "a;rm" + ok, "1: the name \"a;rm\" is not a plain file name"},
        {"the summary's name", "summary.tsv" + ok, "1: the name \"summary.tsv\" is not a plain"},
        {"a missing input", "a" + ok + "b t.d l.d gone.d card\n", "2: PHIS file "},
        {"an input directory", "a t.d l.d p.d sub\n", "1: CARD file "},
    };
    for (const Refusal& c : cases) {
        TempDir dir;
        for (const char* f : {"t.d", "l.d", "p.d", "card"}) write_file(dir / f, "");
        fs::create_directory(dir / "sub");
        write_file(dir / "manifest", c.manifest);
        const RunResult r = support::run_program(batch_binary, {"manifest", "work"}, dir.path(), "",
                                                 30, "kelmar-batch");
        EXPECT_EQ(r.exit_status, 2) << c.what;
        EXPECT_NE(r.err.find("manifest:" + c.says), std::string::npos) << c.what << ": " << r.err;
        EXPECT_FALSE(fs::exists(dir / "work")) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
    }
}

// A file of someone's own where the run directory keeps a link is never
// replaced: the line is refused.
TEST(BatchManifest, RefusesToReplaceAFileInTheRunDirectory) {
    TempDir dir;
    for (const char* f : {"t.d", "l.d", "p.d", "card"}) write_file(dir / f, "");
    fs::create_directories(dir / "work" / "a");
    write_file(dir / "work" / "a" / "temp.d", "mine");
    write_file(dir / "manifest", "a t.d l.d p.d card\n");
    const RunResult r = support::run_program(batch_binary, {"manifest", "work"}, dir.path(), "", 30,
                                             "kelmar-batch");
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_NE(r.err.find("manifest:1: "), std::string::npos) << r.err;
    EXPECT_EQ(read_file(dir / "work" / "a" / "temp.d"), "mine");
}

TEST(BatchCommandLine, HelpVersionAndBadOptions) {
    TempDir dir;
    RunResult r = support::run_program(batch_binary, {"--help"}, dir.path());
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_TRUE(r.out.starts_with("usage: kelmar-batch ")) << r.out;
    r = support::run_program(batch_binary, {"-h"}, dir.path());
    EXPECT_EQ(r.exit_status, 0);
    r = support::run_program(batch_binary, {"--version"}, dir.path());
    EXPECT_EQ(r.out, std::string("kelmar-batch ") + KELMAR_VERSION + "\n");
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"--jobs", "0", "m", "w"},
                                                {"--jobs=x", "m", "w"},
                                                {"--fast", "m", "w"},
                                                {"m"},
                                                {"--partition", "p", "m", "w"},
                                                {"--kelmar", "nowhere", "m", "w"}}) {
        r = support::run_program(batch_binary, bad, dir.path());
        EXPECT_EQ(r.exit_status, 2) << bad[0];
        EXPECT_TRUE(r.err.starts_with("kelmar-batch: ")) << r.err;
    }
}

// A runner started in the background, its output in files.
class Background {
public:
    Background(const fs::path& cwd, const std::vector<std::string>& args)
        : out_(cwd / "out"), err_(cwd / "err") {
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);  // a process group of its own, as a terminal's job
            if (chdir(cwd.c_str()) != 0) _exit(127);
            if (!freopen(out_.c_str(), "w", stdout) || !freopen(err_.c_str(), "w", stderr))
                _exit(127);
            support::exec_program(batch_binary, args, "kelmar-batch");
        }
    }
    ~Background() {
        if (pid_ > 0 && !done_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    void signal(int sig) { kill(pid_, sig); }
    pid_t pid() const { return pid_; }
    // To the whole group, as Ctrl-C on a terminal: the runs get it too.
    void signal_group(int sig) { kill(-pid_, sig); }
    // The wait status, or -1 after `seconds` (the runner is then killed).
    int wait(int seconds) {
        for (int i = 0; i < seconds * 50; ++i) {
            int ws = 0;
            if (waitpid(pid_, &ws, WNOHANG) == pid_) {
                done_ = true;
                return ws;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    std::string out() const { return read_file(out_); }
    std::string err() const { return read_file(err_); }

private:
    fs::path out_, err_;
    pid_t pid_ = -1;
    bool done_ = false;
};

// Processes whose working directory lies under `dir`.
std::vector<std::string> processes_in(const fs::path& dir) {
    std::vector<std::string> found;
    const std::string prefix = fs::canonical(dir).string() + "/";
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::error_code ec;
        const fs::path cwd = fs::read_symlink(entry.path() / "cwd", ec);
        if (!ec && cwd.string().starts_with(prefix))
            found.push_back(entry.path().filename().string() + " " +
                            read_file(entry.path() / "comm"));
    }
    return found;
}

bool wait_for_status(const fs::path& work, const std::vector<std::string>& names, int seconds) {
    for (int i = 0; i < seconds * 50; ++i) {
        bool all = true;
        for (const std::string& n : names) all = all && fs::exists(work / n / "status");
        if (all) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Four quick runs and two that wait for ever on a pipe for their surface
// pressure, which this test holds open and never writes: SIGTERM to the
// runner, or SIGINT to it and its runs as from a terminal, stops the two;
// the four are in the summary, the two have no status, and no kelmar
// process is left. The waiting runs come last, so that on a node of one or
// two processors they cannot hold up the quick ones.
void interrupt(const std::vector<std::string>& mode, int sig, bool group) {
    TempDir dir;
    companions::dsgen(dir, {"--grid", "12x6", "--steps", "2"});
    write_file(dir / "card", card(0));
    ASSERT_EQ(mkfifo((dir / "never").c_str(), 0644), 0);
    const int writer = open((dir / "never").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{writer};
    write_file(dir / "manifest",
               "q1 temp.d lnsp.d phis.d card\nq2 temp.d lnsp.d phis.d card\n"
               "q3 temp.d lnsp.d phis.d card\nq4 temp.d lnsp.d phis.d card\n"
               "s1 temp.d never phis.d card\ns2 temp.d never phis.d card\n");
    std::vector<std::string> args = mode;
    args.insert(args.end(), {"--jobs", "6", "manifest", "work"});
    Background runner(dir.path(), args);
    ASSERT_TRUE(wait_for_status(dir / "work", {"q1", "q2", "q3", "q4"}, 30));
    // The two waiting runs are under way (on a node of one processor, one).
    for (int i = 0; i < 500 && processes_in(dir / "work").size() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (group) {
        runner.signal_group(sig);
    } else {
        runner.signal(sig);
    }
    const int ws = runner.wait(40);
    ASSERT_TRUE(ws != -1 && WIFEXITED(ws)) << runner.err();
    EXPECT_EQ(WEXITSTATUS(ws), 128 + sig) << runner.err();
    EXPECT_TRUE(read_file(dir / "work" / "summary.tsv").starts_with(summary_header + "\nq1\t0\t"));
    std::vector<std::string> names;
    for (const std::string& line : lines_of(read_file(dir / "work" / "summary.tsv")))
        names.push_back(split_tabs(line)[0]);
    EXPECT_EQ(names, (std::vector<std::string>{"name", "q1", "q2", "q3", "q4"}));
    EXPECT_FALSE(fs::exists(dir / "work" / "s1" / "status"));
    EXPECT_FALSE(fs::exists(dir / "work" / "s2" / "status"));
    const std::vector<std::string> out = lines_of(runner.out());
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[out.size() - 2], "2 not finished: s1 s2");
    EXPECT_EQ(out.back(), "4 passed, 0 failed, 2 not finished");
    EXPECT_EQ(processes_in(dir / "work"), std::vector<std::string>{});
}

TEST(BatchInterrupted, LocalRunsStoppedAndFinishedOnesKept) { interrupt({}, SIGTERM, false); }

TEST(BatchInterrupted, CtrlCStopsRunsAndRunnerAlike) { interrupt({}, SIGINT, true); }

TEST(BatchInterrupted, SlurmArrayCancelledAndFinishedOnesKept) {
    SKIP_WITHOUT_SLURM();
    interrupt({"--slurm"}, SIGTERM, false);
}

// A submission that Slurm refuses is reported, and the runs stand as not
// finished.
TEST(BatchSlurm, RefusedSubmissionIsReported) {
    SKIP_WITHOUT_SLURM();
    TempDir dir;
    companions::dsgen(dir, {"--grid", "12x6", "--steps", "1"});
    write_file(dir / "card", card(0));
    write_file(dir / "manifest", "a temp.d lnsp.d phis.d card\n");
    const RunResult r = support::run_program(
        batch_binary, {"--slurm", "--partition", "no-such-partition", "manifest", "work"},
        dir.path(), "", 60, "kelmar-batch");
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_NE(r.err.find("kelmar-batch: sbatch failed"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(dir / "work" / "summary.tsv"), summary_header + "\n");
    EXPECT_EQ(lines_of(r.out).back(), "0 passed, 0 failed, 1 not finished");
}

// The job script of the README for submitting by hand, as the README has
// it: each array task runs its line of the manifest (comments and blank
// lines left out), and kelmar-batch --resume afterwards sums up what the
// tasks left and runs again only the failure.
TEST(BatchSlurm, TheReadmeJobScriptRunsALinePerTask) {
    SKIP_WITHOUT_SLURM();
    const std::string readme = read_file(README_FILE);
    const std::size_t from = readme.find("```sh\n#!/bin/sh\n#SBATCH --job-name=kelmar\n");
    ASSERT_NE(from, std::string::npos) << "no job script in the README";
    const std::size_t start = from + 6;
    const std::string script = readme.substr(start, readme.find("```\n", start) - start);
    TempDir dir;
    write_file(dir / "kelmar-array.sh", script);
    companions::dsgen(dir, {"--grid", "12x6", "--steps", "3"});
    write_file(dir / "card", card(0));
    write_file(dir / "card9", card(9));
    write_file(dir / "runs.txt",
               "# by hand\na temp.d lnsp.d phis.d card\n\nb temp.d lnsp.d phis.d card9\n"
               "c " +
                   (dir / "temp.d").string() + " lnsp.d phis.d card\n");
    // The tasks find kelmar on the command search path that sbatch passes on.
    const std::string path =
        fs::path(support::kelmar_binary()).parent_path().string() + ":" + std::getenv("PATH");
    setenv("PATH", path.c_str(), 1);
    const fs::path sbatch = fs::path(slurm_client()).parent_path() / "sbatch";
    const RunResult submitted =
        support::run_program(sbatch, {"--array=1-3", "kelmar-array.sh"}, dir.path(), "", 30);
    ASSERT_EQ(submitted.exit_status, 0) << submitted.err;
    ASSERT_TRUE(wait_for_status(dir / "work", {"a", "b", "c"}, 60));
    EXPECT_EQ(trimmed_file(dir / "work" / "a" / "status"), "0");
    EXPECT_EQ(trimmed_file(dir / "work" / "b" / "status"), "134");
    EXPECT_EQ(trimmed_file(dir / "work" / "c" / "status"), "0");
    EXPECT_EQ(read_file(dir / "work" / "a" / "pmsl.d"), read_file(dir / "work" / "c" / "pmsl.d"));
    EXPECT_EQ(companions::read_fields(dir / "work" / "a" / "pmsl.d").size(), 3u);

    const RunResult r = support::run_program(batch_binary, {"--resume", "runs.txt", "work"},
                                             dir.path(), "", 60, "kelmar-batch");
    EXPECT_EQ(r.exit_status, 1) << r.err;
    const std::vector<std::string> table = lines_of(r.out);
    ASSERT_EQ(table.size(), 5u) << r.out;
    EXPECT_TRUE(table[1].starts_with("FAILED b ")) << table[1];
    EXPECT_EQ(table[1].find("(kept from before)"), std::string::npos);
    EXPECT_NE(table[2].find("(kept from before)"), std::string::npos) << table[2];
    EXPECT_NE(table[3].find("(kept from before)"), std::string::npos) << table[3];
    EXPECT_EQ(table[4], "2 passed, 1 failed");
}

// A line of summary.tsv by run name, its fields split.
std::map<std::string, std::vector<std::string>> summary_rows(const fs::path& work) {
    std::map<std::string, std::vector<std::string>> rows;
    for (const std::string& line : lines_of(read_file(work / "summary.tsv")))
        rows[split_tabs(line)[0]] = split_tabs(line);
    return rows;
}

// Inputs for a run that waits for ever on a pipe for its surface pressure
// (`never`, held open by the returned descriptor) and one that runs.
int waiting_inputs(const TempDir& dir) {
    companions::dsgen(dir, {"--grid", "12x6", "--steps", "2"});
    write_file(dir / "card", card(0));
    EXPECT_EQ(mkfifo((dir / "never").c_str(), 0644), 0);
    return open((dir / "never").c_str(), O_RDWR | O_CLOEXEC);
}

// A second runner on the same work directory is refused at once, naming
// the first runner's pid, and changes nothing; the first goes on.
TEST(BatchLock, ASecondRunnerIsRefusedNamingTheFirst) {
    TempDir dir;
    const int writer = waiting_inputs(dir);
    ASSERT_GE(writer, 0);
    write_file(dir / "manifest", "s1 temp.d never phis.d card\n");
    write_file(dir / "other", "q1 temp.d lnsp.d phis.d card\n");
    Background first(dir.path(), {"manifest", "work"});
    for (int i = 0; i < 500 && (!fs::exists(dir / "work") || processes_in(dir / "work").empty());
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(processes_in(dir / "work").size(), 1u);
    const RunResult second =
        support::run_program(batch_binary, {"other", "work"}, dir.path(), "", 30, "kelmar-batch");
    EXPECT_EQ(second.exit_status, 2);
    EXPECT_NE(second.err.find("is in use by another kelmar-batch (pid " +
                              std::to_string(first.pid()) + ")"),
              std::string::npos)
        << second.err;
    EXPECT_EQ(second.out, "");
    EXPECT_FALSE(fs::exists(dir / "work" / "q1"));
    first.signal(SIGTERM);
    const int ws = first.wait(40);
    close(writer);
    ASSERT_TRUE(ws != -1 && WIFEXITED(ws)) << first.err();
    EXPECT_EQ(WEXITSTATUS(ws), 128 + SIGTERM);
    // With the first gone, the work directory is free again.
    const RunResult third =
        support::run_program(batch_binary, {"other", "work"}, dir.path(), "", 30, "kelmar-batch");
    EXPECT_EQ(third.exit_status, 0) << third.err;
}

// A runner killed by SIGKILL, which it cannot catch, takes its runs with it.
TEST(BatchInterrupted, ARunnerKilledOutrightLeavesNoRunBehind) {
    TempDir dir;
    const int writer = waiting_inputs(dir);
    ASSERT_GE(writer, 0);
    write_file(dir / "manifest", "s1 temp.d never phis.d card\ns2 temp.d never phis.d card\n");
    Background runner(dir.path(), {"--jobs", "2", "manifest", "work"});
    for (int i = 0; i < 500 && (!fs::exists(dir / "work") || processes_in(dir / "work").size() < 2);
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(processes_in(dir / "work").size(), 2u);
    runner.signal(SIGKILL);
    const int ws = runner.wait(40);
    ASSERT_TRUE(ws != -1 && WIFSIGNALED(ws));
    for (int i = 0; i < 500 && !processes_in(dir / "work").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(processes_in(dir / "work"), std::vector<std::string>{});
    close(writer);
}

// A status or a summary that cannot be written (here a directory in the
// way of its temporary file) is reported, per run, with the errno; the
// batch fails and never counts such a run as passed.
TEST(BatchRecord, AStatusOrSummaryThatCannotBeWrittenIsReported) {
    struct Case {
        const char* in_the_way;
        std::string err;
        std::vector<std::string> last_lines;
    };
    const std::vector<Case> cases = {
        {"work/a/status.partial",
         "kelmar-batch: a: ended with exit status 0, but its status could not be recorded: open ",
         {"1 not finished: a",
          "  a: ended with exit status 0, but its status could not be "
          "recorded: open WORK/a/status.partial: Is a directory",
          "0 passed, 0 failed, 1 not finished"}},
        {"work/summary.tsv.partial",
         "kelmar-batch: the summary could not be written: open ",
         {"1 passed, 0 failed",
          "the summary could not be written: open WORK/summary.tsv.partial: Is a directory"}},
        // A plain file where the run's directory goes: the run is not made ready.
        {"work/a",
         "kelmar-batch: a: not run: cannot make ",
         {"1 not finished: a", "  a: not run: cannot make WORK/a: Not a directory",
          "0 passed, 0 failed, 1 not finished"}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        companions::dsgen(dir, {"--grid", "12x6", "--steps", "1"});
        write_file(dir / "card", card(0));
        write_file(dir / "manifest", "a temp.d lnsp.d phis.d card\n");
        if (std::string(c.in_the_way) == "work/a") {
            fs::create_directory(dir / "work");
            write_file(dir / c.in_the_way, "");
        } else {
            fs::create_directories(dir / c.in_the_way);
        }
        const RunResult r = support::run_program(batch_binary, {"manifest", "work"}, dir.path(), "",
                                                 30, "kelmar-batch");
        EXPECT_EQ(r.exit_status, 1) << c.in_the_way;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        std::vector<std::string> out = lines_of(r.out);
        for (std::string& line : out)
            if (const std::size_t at = line.find((dir / "work").string()); at != std::string::npos)
                line.replace(at, (dir / "work").string().size(), "WORK");
        ASSERT_GE(out.size(), c.last_lines.size()) << r.out;
        EXPECT_EQ(
            std::vector<std::string>(out.end() - static_cast<long>(c.last_lines.size()), out.end()),
            c.last_lines)
            << r.out;
    }
}

// A controller that does not answer (squeue hangs, as on a stopped
// slurmctld) ends the wait after about 30 s: exit 1, the runs listed as
// not finished with the reason. Stand-ins for sbatch and squeue on the
// command search path play the controller.
TEST(BatchSlurm, ASilentControllerEndsTheWaitWithTheReason) {
    TempDir dir;
    companions::dsgen(dir, {"--grid", "12x6", "--steps", "1"});
    write_file(dir / "card", card(0));
    write_file(dir / "manifest", "a temp.d lnsp.d phis.d card\n");
    fs::create_directory(dir / "bin");
    write_file(dir / "bin" / "sbatch", "#!/bin/sh\necho 4242\n");
    write_file(dir / "bin" / "squeue", "#!/bin/sh\nsleep 300\n");
    for (const char* p : {"sbatch", "squeue"})
        fs::permissions(dir / "bin" / p, fs::perms::owner_all);
    const std::string path = (dir / "bin").string() + ":" + std::getenv("PATH");
    const std::string saved = std::getenv("PATH");
    setenv("PATH", path.c_str(), 1);
    const RunResult r = support::run_program(batch_binary, {"--slurm", "manifest", "work"},
                                             dir.path(), "", 100, "kelmar-batch");
    setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(r.exit_status, 1) << r.err;
    const std::string reason =
        "the Slurm controller has not answered for 30 s (squeue: squeue "
        "gave no answer within 10 s); job array 4242 may still be queued "
        "or running";
    EXPECT_NE(r.err.find("kelmar-batch: " + reason), std::string::npos) << r.err;
    const std::vector<std::string> out = lines_of(r.out);
    ASSERT_GE(out.size(), 3u) << r.out;
    EXPECT_EQ(out[out.size() - 3], "1 not finished: a");
    EXPECT_EQ(out[out.size() - 2], "  a: " + reason);
    EXPECT_EQ(out.back(), "0 passed, 0 failed, 1 not finished");
}

// An input that is a file the batch writes, under its own name or another
// (a hard link), is refused before anything is removed.
TEST(BatchManifest, AnInputThatTheBatchWritesIsRefused) {
    TempDir dir;
    companions::dsgen(dir, {"--grid", "12x6", "--steps", "1"});
    write_file(dir / "card", card(0));
    write_file(dir / "manifest", "a temp.d lnsp.d phis.d card\n");
    ASSERT_EQ(
        support::run_program(batch_binary, {"manifest", "work"}, dir.path(), "", 30).exit_status,
        0);
    const std::string result = read_file(dir / "work" / "a" / "pmsl.d");
    fs::create_hard_link(dir / "work" / "a" / "report.txt", dir / "report-copy");
    struct Case {
        std::string line;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"b work/a/pmsl.d lnsp.d phis.d card",
         "manifest:2: the input " + (dir / "work/a/pmsl.d").string() + " is " +
             (dir / "work/a/pmsl.d").string() + ", which the batch writes"},
        {"b temp.d lnsp.d phis.d report-copy", "manifest:2: the input " +
                                                   (dir / "report-copy").string() + " is " +
                                                   (dir / "work/a/report.txt").string()},
        {"b temp.d work/summary.tsv phis.d card", "is " + (dir / "work/summary.tsv").string()},
    };
    for (const Case& c : cases) {
        write_file(dir / "manifest", "a temp.d lnsp.d phis.d card\n" + c.line + "\n");
        const RunResult r = support::run_program(batch_binary, {"manifest", "work"}, dir.path(), "",
                                                 30, "kelmar-batch");
        EXPECT_EQ(r.exit_status, 2) << c.line;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(read_file(dir / "work" / "a" / "pmsl.d"), result) << c.line;
        EXPECT_FALSE(fs::exists(dir / "work" / "b")) << c.line;
    }
}

// Warnings counted per run, --strict failing a run that warned, and a run
// that saved no field (TEMP and LNSP swapped: exit status 0) failed with
// its own meaning.
TEST(BatchWarnings, CountedAndFailedUnderStrict) {
    TempDir dir;
    companions::dsgen(dir, {"--grid", "12x6", "--steps", "2"});
    write_file(dir / "card", card(0));
    write_file(dir / "freecard", "0.0065 0\n");  // a free-format card: one warning
    write_file(dir / "manifest",
               "good temp.d lnsp.d phis.d card\nfree temp.d lnsp.d phis.d freecard\n"
               "swapped lnsp.d temp.d phis.d card\n");
    struct Case {
        bool strict;
        std::string free_outcome;
        std::string last_line;
    };
    for (const Case& c :
         {Case{false, "ok", "2 passed, 1 failed"}, Case{true, "warnings", "1 passed, 2 failed"}}) {
        std::vector<std::string> args = {"manifest", "work"};
        if (c.strict) args.insert(args.begin(), "--strict");
        const RunResult r =
            support::run_program(batch_binary, args, dir.path(), "", 30, "kelmar-batch");
        EXPECT_EQ(r.exit_status, 1) << r.err;
        auto rows = summary_rows(dir / "work");
        for (const char* name : {"good", "free", "swapped"}) {
            std::int64_t warnings = 0;
            for (const std::string& line : lines_of(read_file(dir / "work" / name / "stderr.txt")))
                warnings += line.starts_with("*** WARNING *** ") ? 1 : 0;
            EXPECT_EQ(rows[name].at(5), std::to_string(warnings)) << name;
        }
        EXPECT_EQ(rows["free"].at(5), "1");
        EXPECT_EQ(rows["good"].at(6), "ok");
        EXPECT_EQ(rows["free"].at(6), c.free_outcome);
        EXPECT_EQ(rows["swapped"].at(1), "0");
        EXPECT_EQ(rows["swapped"].at(3), "0");
        EXPECT_EQ(rows["swapped"].at(6), "no-field");
        std::map<std::string, std::string> table;
        for (const std::string& line : lines_of(r.out))
            table[line.substr(0, line.find(' ', 7))] = line;
        EXPECT_NE(table["FAILED swapped"].find("no field saved"), std::string::npos) << r.out;
        if (c.strict) {
            EXPECT_NE(table["FAILED free"].find(
                          "1 warning (--strict): *** WARNING *** KELMAR: THE CARD'S"),
                      std::string::npos)
                << r.out;
        } else {
            EXPECT_TRUE(table.count("ok     free")) << r.out;
        }
        EXPECT_EQ(lines_of(r.out).back(), c.last_line);
    }
}

// A grid beyond the capacity kelmar takes by itself (20 000 points, the
// default build's is 18 528) runs without a rebuild: the runner gives each
// kelmar run the capacity of its grid, and the result equals a plain
// kelmar run's given that capacity by hand.
TEST(BatchCapacity, ARunTakesTheCapacityOfItsGrid) {
    TempDir dir;
    const std::vector<std::pair<std::string, std::string>> large{{"KELMAR_FIELD_POINTS", "20000"}};
    const RunResult made = support::run_program_in_env(
        DSGEN_BINARY, {"--grid", "200x100", "--steps", "2"}, dir.path(), large, 60, "dsgen");
    ASSERT_EQ(made.exit_status, 0) << made.err;
    write_file(dir / "card", card(0));
    write_file(dir / "manifest", "big temp.d lnsp.d phis.d card\n");
    const RunResult r = support::run_program(batch_binary, {"manifest", "work"}, dir.path(), "", 60,
                                             "kelmar-batch");
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_EQ(summary_rows(dir / "work")["big"].at(3), "2");
    const RunResult by_hand =
        support::run_program_in_env(KELMAR_BINARY, {"temp.d", "lnsp.d", "phis.d", "pmsl.d", "card"},
                                    dir.path(), large, 60, "kelmar");
    ASSERT_EQ(by_hand.exit_status, 0) << by_hand.out;
    EXPECT_EQ(read_file(dir / "work" / "big" / "pmsl.d"), read_file(dir / "pmsl.d"));
}

// --resume runs again a run whose manifest line changed (its card) and one
// whose input changed (touched), says "changed" for both, and keeps the
// third; the changed line's link points at its new card.
TEST(BatchResume, AChangedLineOrInputIsRunAgain) {
    TempDir dir;
    companions::dsgen(dir, {"--grid", "12x6", "--steps", "2", "--dir", "x"});
    companions::dsgen(dir, {"--grid", "12x6", "--steps", "3", "--dir", "y"});
    write_file(dir / "card", card(0));
    write_file(dir / "card2", "PMSL         0.0050    0\n");
    write_file(dir / "manifest",
               "a x/temp.d x/lnsp.d x/phis.d card\nb y/temp.d y/lnsp.d y/phis.d card\n"
               "c y/temp.d y/lnsp.d y/phis.d card\n");
    RunResult r = support::run_program(batch_binary, {"manifest", "work"}, dir.path(), "", 30);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::string old_b = read_file(dir / "work" / "b" / "pmsl.d");
    write_file(dir / "manifest",
               "a x/temp.d x/lnsp.d x/phis.d card\nb y/temp.d y/lnsp.d y/phis.d card2\n"
               "c y/temp.d y/lnsp.d y/phis.d card\n");
    fs::last_write_time(dir / "x" / "lnsp.d",
                        fs::last_write_time(dir / "x" / "lnsp.d") + std::chrono::seconds(1));
    for (const char* name : {"a", "b", "c"})
        write_file(dir / "work" / name / "seconds", "99.000\n");
    r = support::run_program(batch_binary, {"--resume", "manifest", "work"}, dir.path(), "", 30);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    auto rows = summary_rows(dir / "work");
    EXPECT_EQ(rows["a"].at(7), "changed");
    EXPECT_EQ(rows["b"].at(7), "changed");
    EXPECT_EQ(rows["c"].at(7), "kept");
    EXPECT_NE(rows["a"].at(4), "99.000");
    EXPECT_NE(rows["b"].at(4), "99.000");
    EXPECT_EQ(rows["c"].at(4), "99.000");
    EXPECT_EQ(fs::read_symlink(dir / "work" / "b" / "card"), dir / "card2");
    EXPECT_NE(read_file(dir / "work" / "b" / "pmsl.d"), old_b);
    for (const std::string& line : lines_of(r.out))
        if (line.starts_with("ok     a ") || line.starts_with("ok     b ")) {
            EXPECT_TRUE(line.ends_with(" (changed: run again)")) << line;
        }
    // Run again as it stands, everything is kept.
    r = support::run_program(batch_binary, {"--resume", "manifest", "work"}, dir.path(), "", 30);
    rows = summary_rows(dir / "work");
    for (const char* name : {"a", "b", "c"}) EXPECT_EQ(rows[name].at(7), "kept") << name;
}

// Lines naming NetCDF or GRIB files go through kelmar-model (here a
// stand-in that records its arguments and writes its result): the files
// linked in order, the options passed on, the result named by the first
// file's kind, kelmar's report read from standard error.
// The stand-in kelmar-model ("model"), three model files and a manifest
// of two model lines and a dataset line.
void model_stand_in(const TempDir& dir) {
    companions::dsgen(dir, {"--grid", "12x6", "--steps", "1"});
    write_file(dir / "card", card(0));
    write_file(dir / "a.nc", std::string("CDF\x01\0\0\0\0", 8));
    write_file(dir / "b.nc4", "\x89HDF\r\n\x1a\n");
    write_file(dir / "c.grib", "GRIB\0\0\0\x02");
    write_file(dir / "model",
               "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > args\n"
               "for a in \"$@\"; do out=$a; done\necho result > \"$out\"\n"
               "echo '0    2 FIELDS SAVED' >&2\n"
               "echo '0--------  END  KELMAR  ------------------------------       0' >&2\n");
    fs::permissions(dir / "model", fs::perms::owner_all);
    write_file(dir / "manifest",
               "m1 a.nc --lapse-rate=0.005 --level-up=1\nm2 c.grib b.nc4 a.nc\n"
               "d temp.d lnsp.d phis.d card\n");
}

TEST(BatchModel, NetcdfAndGribLinesRunThroughKelmarModel) {
    TempDir dir;
    model_stand_in(dir);
    const RunResult r =
        support::run_program(batch_binary, {"--kelmar-model", "model", "manifest", "work"},
                             dir.path(), "", 30, "kelmar-batch");
    EXPECT_EQ(r.exit_status, 0) << r.err << r.out;
    EXPECT_EQ(read_file(dir / "work" / "m1" / "args"),
              "--report\n--lapse-rate=0.005\n--level-up=1\ninput-1\npsl.nc\n");
    EXPECT_EQ(read_file(dir / "work" / "m2" / "args"),
              "--report\ninput-1\ninput-2\ninput-3\npsl.grib\n");
    EXPECT_EQ(fs::read_symlink(dir / "work" / "m2" / "input-1"), dir / "c.grib");
    EXPECT_EQ(fs::read_symlink(dir / "work" / "m2" / "input-3"), dir / "a.nc");
    EXPECT_EQ(read_file(dir / "work" / "m2" / "psl.grib"), "result\n");
    auto rows = summary_rows(dir / "work");
    EXPECT_EQ(rows["m1"],
              (std::vector<std::string>{"m1", "0", "0", "2", rows["m1"].at(4), "0", "ok", ""}));
    EXPECT_EQ(rows["d"].at(6), "ok");
    // --resume keeps a model run whose result is there.
    const RunResult again = support::run_program(
        batch_binary, {"--resume", "--kelmar-model", "model", "manifest", "work"}, dir.path(), "",
        30);
    EXPECT_EQ(summary_rows(dir / "work")["m2"].at(7), "kept") << again.out;

    struct Refusal {
        std::string line, says;
    };
    for (const Refusal& c : {Refusal{"x a.nc temp.d", "model file " + (dir / "temp.d").string() +
                                                          " is neither NetCDF nor GRIB"},
                             Refusal{"x a.nc gone.nc", "model file " + (dir / "gone.nc").string() +
                                                           " does not exist"}}) {
        write_file(dir / "bad", c.line + "\n");
        const RunResult refused = support::run_program(
            batch_binary, {"--kelmar-model", "model", "bad", "work"}, dir.path(), "", 30);
        EXPECT_EQ(refused.exit_status, 2) << c.line;
        EXPECT_NE(refused.err.find("bad:1: " + c.says), std::string::npos) << refused.err;
    }
    // Without a kelmar-model beside kelmar (and none named), a model line is refused.
    fs::create_directory(dir / "bin");
    fs::copy_file(support::kelmar_binary(), dir / "bin" / "kelmar");
    const RunResult none = support::run_program(
        batch_binary, {"--kelmar", "bin/kelmar", "manifest", "w2"}, dir.path(), "", 30);
    EXPECT_EQ(none.exit_status, 2);
    EXPECT_NE(none.err.find("manifest:1: the files of m1 are NetCDF or GRIB, and there is no "
                            "kelmar-model beside "),
              std::string::npos)
        << none.err;
    EXPECT_FALSE(fs::exists(dir / "w2"));
}

// An array task runs a model line as the local runner does.
TEST(BatchModel, SlurmTasksRunKelmarModelToo) {
    SKIP_WITHOUT_SLURM();
    TempDir dir;
    model_stand_in(dir);
    const RunResult r = support::run_program(
        batch_binary, {"--slurm", "--kelmar-model", "model", "manifest", "work"}, dir.path(), "",
        100, "kelmar-batch");
    EXPECT_EQ(r.exit_status, 0) << r.err << r.out;
    EXPECT_EQ(read_file(dir / "work" / "m2" / "args"),
              "--report\ninput-1\ninput-2\ninput-3\npsl.grib\n");
    EXPECT_EQ(lines_of(r.out).back(), "3 passed, 0 failed");
}

// The README's job script, run as a task would be but here by sh itself:
// a run that wrote a warning fails its task, and its status still holds
// kelmar's own exit status.
TEST(BatchReadme, TheJobScriptFailsATaskThatWarned) {
    const std::string readme = read_file(README_FILE);
    const std::size_t from = readme.find("```sh\n#!/bin/sh\n#SBATCH --job-name=kelmar\n");
    ASSERT_NE(from, std::string::npos) << "no job script in the README";
    const std::size_t start = from + 6;
    TempDir dir;
    write_file(dir / "kelmar-array.sh", readme.substr(start, readme.find("```\n", start) - start));
    companions::dsgen(dir, {"--grid", "12x6", "--steps", "2"});
    write_file(dir / "card", card(0));
    write_file(dir / "freecard", "0.0065 0\n");
    write_file(dir / "runs.txt", "a temp.d lnsp.d phis.d card\nb temp.d lnsp.d phis.d freecard\n");
    const std::string saved = std::getenv("PATH");
    const std::string path =
        fs::path(support::kelmar_binary()).parent_path().string() + ":" + saved;
    setenv("PATH", path.c_str(), 1);
    struct Case {
        const char* task;
        int exit_status;
        std::string err;
    };
    for (const Case& c :
         {Case{"1", 0, ""}, Case{"2", 1, "run 2: 1 warning(s) on its stderr.txt\n"}}) {
        setenv("SLURM_ARRAY_TASK_ID", c.task, 1);
        const RunResult r =
            support::run_program("/bin/sh", {"kelmar-array.sh"}, dir.path(), "", 30);
        EXPECT_EQ(r.exit_status, c.exit_status) << c.task << ": " << r.err;
        EXPECT_EQ(r.err, c.err) << c.task;
    }
    unsetenv("SLURM_ARRAY_TASK_ID");
    setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(read_file(dir / "work" / "b" / "status"), "0\n");
}

// An array task whose status cannot be written says so in its log, and the
// runner gives that as the reason the run did not finish.
TEST(BatchSlurm, ATaskThatCannotRecordItsStatusIsReported) {
    SKIP_WITHOUT_SLURM();
    TempDir dir;
    companions::dsgen(dir, {"--grid", "12x6", "--steps", "1"});
    write_file(dir / "card", card(0));
    write_file(dir / "manifest", "a temp.d lnsp.d phis.d card\nb temp.d lnsp.d phis.d card\n");
    fs::create_directories(dir / "work" / "a" / "status.partial");
    const RunResult r = support::run_program(batch_binary, {"--slurm", "manifest", "work"},
                                             dir.path(), "", 100, "kelmar-batch");
    EXPECT_EQ(r.exit_status, 1) << r.err;
    const std::vector<std::string> out = lines_of(r.out);
    ASSERT_GE(out.size(), 3u) << r.out;
    EXPECT_EQ(out[out.size() - 3], "1 not finished: a");
    EXPECT_EQ(out[out.size() - 2], "  a: its task 1 said: kelmar-batch: task 1: open " +
                                       (dir / "work" / "a" / "status.partial").string() +
                                       ": Is a directory");
    EXPECT_EQ(out.back(), "1 passed, 0 failed, 1 not finished");
}

// Started with its standard output closed, the runner's lock file does not
// take that number: the table is lost, not written into the lock, and the
// runner says so and fails.
TEST(BatchRun, AClosedStandardOutputLendsItsNumberToNothing) {
    TempDir dir;
    companions::dsgen(dir, {"--grid", "12x6", "--steps", "1"});
    write_file(dir / "card", card(0));
    write_file(dir / "manifest", "a temp.d lnsp.d phis.d card\n");
    const RunResult r = support::run_program(
        "/bin/sh", {"-c", "exec 1>&-; exec \"$0\" \"$@\"", batch_binary, "manifest", "work"},
        dir.path(), "", 30);
    EXPECT_EQ(r.exit_status, 1) << r.err;
    EXPECT_EQ(r.err, "kelmar-batch: the table could not be written to standard output\n");
    const std::string lock = read_file(dir / "work" / ".kelmar-batch" / "lock");
    EXPECT_EQ(lock.find("passed"), std::string::npos) << lock;
    EXPECT_EQ(lines_of(read_file(dir / "work" / "summary.tsv")).size(), 2u);
}

}  // namespace
