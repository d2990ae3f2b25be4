// Starting programs with an argument vector through posix_spawn: no shell
// ever sees a name or a path, so none can change what a command does.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "tools/batch/batch.h"

// Unistd.h need not declare environ, so it is declared here; spawn passes it on and each child
// gets the runner's own environment.
extern char** environ;

namespace batch {
namespace {

// The child starts with nothing blocked and the default actions of the
// signals the runner takes for itself.
struct SignalSetup {
    posix_spawnattr_t attr;
    SignalSetup() {
        posix_spawnattr_init(&attr);
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGTERM);
        sigaddset(&defaults, SIGCHLD);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        // The mask and the default set count only when these flags name them. Without them a child
        // would inherit the runner's blocked SIGINT and SIGTERM, and a plain kill would stay
        // pending.
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SignalSetup() { posix_spawnattr_destroy(&attr); }
};

// Destroys the action list on every way out of the function that holds it, a failed spawn
// included.
struct FileActions {
    posix_spawn_file_actions_t actions;
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

}  // namespace

// Returns as soon as the child is started, with its pid, or -1 with the reason in error. The
// caller owns the pid and has to wait for it. A program name without a slash is looked up in PATH.
pid_t spawn(const std::string& program, const std::vector<std::string>& argv,
            const posix_spawn_file_actions_t* actions, std::string& error) {
    std::vector<char*> args;
    // The pointers lead into argv's own strings, which must stay unchanged until the call below
    // returns; the cast is needed only because the interface takes char*.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    SignalSetup setup;
    pid_t pid = -1;
    // posix_spawnp returns the error number itself rather than through errno, hence strerror(err).
    const int err = posix_spawnp(&pid, program.c_str(), actions, &setup.attr, args.data(), environ);
    if (err != 0) {
        error = "cannot start " + program + ": " + std::strerror(err);
        return -1;
    }
    return pid;
}

pid_t start_kelmar(const std::string& kelmar, const fs::path& dir, std::string& error) {
    FileActions fa;
    const std::string report = (dir / report_file).string();
    const std::string err = (dir / stderr_file).string();
    // The run's own directory is its working directory (glibc's chdir
    // action; the standard's posix_spawn_file_actions_addchdir is newer).
    posix_spawn_file_actions_addchdir_np(&fa.actions, dir.c_str());
    // File actions run in the order they are added, so the opens below happen after the change of
    // directory: report and err keep their meaning only when dir is an absolute path.
    posix_spawn_file_actions_addopen(&fa.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa.actions, 1, report.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa.actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    return spawn(kelmar, kelmar_arguments(), &fa.actions, error);
}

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

// Runs a program to its end and collects both its outputs. When a pipe, the start or the wait
// fails, status keeps the value Captured begins with; a failed start also leaves its reason in
// err.
Captured run_captured(const std::vector<std::string>& argv) {
    Captured c;
    int out[2], err[2];
    if (pipe(out) != 0) return c;
    if (pipe(err) != 0) {
        close(out[0]);
        close(out[1]);
        return c;
    }
    FileActions fa;
    posix_spawn_file_actions_addopen(&fa.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa.actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa.actions, err[1], 2);
    posix_spawn_file_actions_addclose(&fa.actions, out[0]);
    posix_spawn_file_actions_addclose(&fa.actions, err[0]);
    std::string error;
    const pid_t pid = spawn(argv[0], argv, &fa.actions, error);
    // A pipe reports its end only once no write end is open, so the parent's copies must go before
    // the loop or it would never finish. After a failed start this makes both reads return 0 at
    // once.
    close(out[1]);
    close(err[1]);
    if (pid < 0) c.err = error;
    // Both pipes are drained together, so that neither can fill up while
    // the other is waited on.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* into[2] = {&c.out, &c.err};
    int open_pipes = 2;
    char buf[4096];
    while (open_pipes > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // Any event counts, not just POLLIN: a pipe closed with nothing left in it may report
            // only POLLHUP, and the read is what finds its end.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // poll passes over negative descriptors, so a finished pipe is no longer watched;
                // out[0] and err[0] still hold the numbers for the closes below.
                fds[i].fd = -1;
                --open_pipes;
                continue;
            }
            into[i]->append(buf, static_cast<std::size_t>(n));
        }
    }
    close(out[0]);
    close(err[0]);
    if (pid < 0) return c;
    int ws = 0;
    // Waiting comes after the draining, since a child blocked on a full pipe would never exit.
    while (waitpid(pid, &ws, 0) < 0) {
        if (errno != EINTR) return c;
    }
    c.status = exit_status_of(ws);
    return c;
}

}  // namespace batch
