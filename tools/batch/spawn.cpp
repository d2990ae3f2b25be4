// Starting programs with an argument vector (no shell ever sees a name or a
// path). The child is made by fork so that it can be tied to the runner
// before exec: a process group of its own, which the runner stops as a
// whole, and PR_SET_PDEATHSIG, so that it is killed when the runner dies,
// even by SIGKILL. A step of the child's set-up that fails reaches the
// runner through a pipe with its errno.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "tools/batch/batch.h"

// Unistd.h need not declare environ, so it is declared here; spawn passes it on and each child
// gets the runner's own environment.
extern char** environ;

namespace batch {
namespace {

// What the child reports when a step fails: which step and its errno.
enum class Step : int { none, death_signal, orphaned, directory, input, output, error, exec };

struct Failure {
    Step step = Step::none;
    int err = 0;
};

const char* step_text(Step s) {
    switch (s) {
        case Step::none: return "";
        case Step::death_signal: return "cannot tie it to the runner (prctl)";
        case Step::orphaned: return "the runner ended while it started";
        case Step::directory: return "cannot enter";
        case Step::input: return "cannot open /dev/null as its standard input";
        case Step::output: return "cannot open its standard output";
        case Step::error: return "cannot open its standard error";
        case Step::exec: return "cannot execute it";
    }
    return "";
}

// The program's file: `program` itself when it holds a '/', else the first
// executable match on the command search path; "" when there is none.
std::string resolved(const std::string& program) {
    if (program.find('/') != std::string::npos) return program;
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "/usr/bin:/bin";
    while (true) {
        const std::size_t colon = dirs.find(':');
        std::string dir(dirs.substr(0, colon));
        if (dir.empty()) dir = ".";
        const std::string file = dir + "/" + program;
        if (access(file.c_str(), X_OK) == 0) return file;
        if (colon == std::string_view::npos) return "";
        dirs.remove_prefix(colon + 1);
    }
}

std::string what_failed(const Child& c, const Failure& f, bool whole) {
    if (!whole) return "its set-up broke off";
    std::string text = step_text(f.step);
    if (f.step == Step::directory) text += " " + c.dir;
    if (f.step == Step::output && c.out_fd < 0) text += " " + c.out_file;
    if (f.step == Step::error && c.err_fd < 0) text += " " + c.err_file;
    return text + ": " + std::strerror(f.err);
}

[[noreturn]] void child_fails(int report, Step step) {
    const Failure f{step, errno};
    // The runner reads the report whole or not at all; nothing more can be
    // done here when it cannot be written.
    [[maybe_unused]] const ssize_t n = write(report, &f, sizeof f);
    _exit(127);
}

// Sets `fd` to `file` opened with `flags`, or to `from` when it is >= 0.
bool put_descriptor(int fd, const char* file, int flags, int from) {
    if (from >= 0) return from == fd || dup2(from, fd) == fd;
    const int opened = open(file, flags | O_CLOEXEC, 0644);
    if (opened < 0) return false;
    if (opened == fd) return fcntl(fd, F_SETFD, 0) == 0;
    const bool ok = dup2(opened, fd) == fd;
    close(opened);
    return ok;
}

// The runner's environment, with KELMAR_FIELD_POINTS replaced where the
// child is given a capacity of its own: made before the fork.
std::vector<std::string> environment_of(const Child& c) {
    const std::string prefix = "KELMAR_FIELD_POINTS=";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (c.field_points == 0 || !std::string_view(*e).starts_with(prefix)) env.emplace_back(*e);
    if (c.field_points > 0) env.push_back(prefix + std::to_string(c.field_points));
    return env;
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void become(const char* file, char* const* argv, char* const* envp, const Child& c,
                         const char* out, const char* err, pid_t runner, int report) {
    setpgid(0, 0);
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) child_fails(report, Step::death_signal);
    if (getppid() != runner) child_fails(report, Step::orphaned);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (const int sig : {SIGINT, SIGTERM, SIGCHLD, SIGPIPE}) sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (!c.dir.empty() && chdir(c.dir.c_str()) != 0) child_fails(report, Step::directory);
    const int trunc = O_WRONLY | O_CREAT | O_TRUNC;
    if (!put_descriptor(0, "/dev/null", O_RDONLY, -1)) child_fails(report, Step::input);
    if (!put_descriptor(1, out, trunc, c.out_fd)) child_fails(report, Step::output);
    if (!put_descriptor(2, err, trunc, c.err_fd)) child_fails(report, Step::error);
    execve(file, argv, envp);
    child_fails(report, Step::exec);
}

}  // namespace

pid_t spawn(const Child& c, std::string& error) {
    const std::string file = resolved(c.program);
    if (file.empty()) {
        error = "cannot start " + c.program + ": not found on the command search path";
        return -1;
    }
    std::vector<char*> argv;
    for (const std::string& a : c.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::vector<std::string> env_text = environment_of(c);
    std::vector<char*> envp;
    for (const std::string& e : env_text) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        error = "cannot start " + c.program + ": pipe: " + std::strerror(errno);
        return -1;
    }
    const pid_t runner = getpid();
    const pid_t pid = fork();
    if (pid == 0)
        become(file.c_str(), argv.data(), envp.data(), c, c.out_file.c_str(), c.err_file.c_str(),
               runner, report[1]);
    const int fork_errno = errno;
    close(report[1]);
    if (pid < 0) {
        close(report[0]);
        error = "cannot start " + c.program + ": fork: " + std::strerror(fork_errno);
        return -1;
    }
    // The group is set on both sides, so that it exists before the runner
    // may signal it.
    setpgid(pid, pid);
    Failure f;
    ssize_t n;
    while ((n = read(report[0], &f, sizeof f)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    if (n == 0) return pid;
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    error = "cannot start " + c.program + ": " + what_failed(c, f, n == sizeof f);
    return -1;
}

void stop_child(pid_t pid, int sig) { kill(-pid, sig); }

// Folds a wait status into one number as a shell does: exit 3 gives 3, death by SIGKILL (9) gives
// 128 + 9 = 137. -1 is left for a status that is neither.
int exit_status_of(int wait_status) {
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return -1;
}

// Takes the raw wait status, because after exit_status_of a program that itself exits with 143
// looks the same as one ended by SIGTERM. A crash such as SIGSEGV gives false.
bool stopped_by_signal(int ws) {
    return WIFSIGNALED(ws) &&
           (WTERMSIG(ws) == SIGTERM || WTERMSIG(ws) == SIGINT || WTERMSIG(ws) == SIGKILL);
}

}  // namespace batch
