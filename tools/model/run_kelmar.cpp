/*
 * Writes the card and runs kelmar as a child process in the work directory, then turns what it
 * left there into a KelmarRun. start_kelmar returns once the child is forked, so a caller can do
 * other work before finish_kelmar waits for it and reads its two output files. The card has to be
 * written before the start, since kelmar is given its name as an argument.
 */
#include <fcntl.h>
#include <sys/wait.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/model/run.h"

extern char** environ;

namespace model {
namespace {

constexpr std::size_t least_capacity = 8192;

// kelmar is looked for beside the running executable; the bare name is used only when the link
// cannot be read.
std::string kelmar_path() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("kelmar") : (self.parent_path() / "kelmar").string();
}

std::string whole_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// "0    4 FIELDS SAVED" in the report.
std::int64_t fields_saved(const std::string& report) {
    const std::size_t at = report.find(" FIELDS SAVED");
    if (at == std::string::npos) return -1;
    const std::size_t line = report.rfind('\n', at);
    long long n = -1;
    // The leading 0 is matched literally and %lld skips the blanks, so the example above gives 4;
    // a line of another shape leaves n at -1.
    std::sscanf(report.c_str() + (line == std::string::npos ? 0 : line + 1), "0%lld", &n);
    return n;
}

// The environment with KELMAR_FIELD_POINTS replaced.
std::vector<std::string> environment(std::size_t points) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (!std::string_view(*e).starts_with("KELMAR_FIELD_POINTS=")) env.emplace_back(*e);
    // The largest of the three wins: 100 points still ask for at least 8192.
    const std::size_t capacity =
        std::max({points, least_capacity, std::size_t{KELMAR_FIELD_POINTS}});
    env.push_back("KELMAR_FIELD_POINTS=" + std::to_string(capacity));
    return env;
}

// The result points into the strings of `words`, which must stay alive and unchanged while it is
// used; the null ends the list as execve expects.
std::vector<char*> pointers(std::vector<std::string>& words) {
    std::vector<char*> p;
    for (std::string& w : words) p.push_back(w.data());
    p.push_back(nullptr);
    return p;
}

}  // namespace

std::string card_text(const Options& o) {
    char card[64];
    // Fixed columns, for values that fit: the name fills 1 to 10, the lapse rate is right-aligned
    // in 11 to 20, the level in 21 to 25.
    std::snprintf(card, sizeof card, "PMSL      %10s%5lld\n", o.lapse_rate.c_str(),
                  static_cast<long long>(o.level_up));
    return card;
}

bool write_card(const WorkDirectory& dir, const Options& o, std::string& why) {
    const std::string path = dir.file("card");
    const std::string text = card_text(o);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool written =
        fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    int error = written ? 0 : errno;
    if (fd >= 0 && ::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) why = "cannot write " + path + ": " + std::strerror(error);
    return error == 0;
}

pid_t start_kelmar(const WorkDirectory& dir, std::size_t points) {
    std::vector<std::string> args = {kelmar_path(), "temp.d", "lnsp.d", "phis.d", "pmsl.d", "card"};
    std::vector<std::string> env = environment(points);
    auto argv = pointers(args), envp = pointers(env);
    const std::string where = dir.file(""), report = dir.file("report.txt"),
                      errors = dir.file("stderr.txt");
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
#ifdef __linux__
        ::prctl(PR_SET_PDEATHSIG,
                SIGTERM);  // kelmar's own orderly stop (code -11) if this process ends
#endif
        // Both files are opened before chdir, because the paths of a relative work directory would
        // no longer resolve after it.
        const int out = ::open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (out < 0 || err < 0 || ::chdir(where.c_str()) != 0 || ::dup2(out, 1) < 0 ||
            ::dup2(err, 2) < 0)
            ::_exit(127);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    return child;
}

KelmarRun finish_kelmar(const WorkDirectory& dir, pid_t child) {
    KelmarRun run;
    int status = 0;
    while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal gets 128 plus the signal's number, so SIGKILL (9) gives 137.
    if (child > 0) run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.report = whole_file(dir.file("report.txt"));
    run.errors = whole_file(dir.file("stderr.txt"));
    if (child < 0 || run.status == 127)
        run.errors += "kelmar-model: cannot run " + kelmar_path() + "\n";
    run.fields_saved = fields_saved(run.report);
    return run;
}

KelmarRun run_kelmar(const WorkDirectory& dir, std::size_t points) {
    return finish_kelmar(dir, start_kelmar(dir, points));
}

}  // namespace model
