/*
 * Forks a child that runs the check under a memory and a time limit, and turns the way it ends
 * into a result. The exit status carries the verdict: 0 for true, 1 for false with the reason in
 * the pipe, 3 for a failed allocation. The parent reads the pipe to its end, then waits for the
 * child, and ending puts the other outcomes into words.
 */
#include "tools/common/run_contained.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <new>

namespace companion {
namespace {

constexpr std::size_t message_limit = 4096;
constexpr int out_of_memory_status = 3;

// Without the sanitizers (which reserve vast address ranges) the child's
// address space is bounded, so that a header claiming huge sizes fails an
// allocation instead of running the machine out of memory.
void limit_memory() {
#ifndef KELMAR_SANITIZE
    constexpr rlim_t limit = rlim_t{8} << 30;  // 8 GiB
    rlimit now{};
    if (::getrlimit(RLIMIT_AS, &now) == 0 &&
        (now.rlim_cur == RLIM_INFINITY || now.rlim_cur > limit)) {
        now.rlim_cur = limit;
        ::setrlimit(RLIMIT_AS, &now);
    }
#endif
}

void write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    const std::size_t size = text.size() < message_limit ? text.size() : message_limit;
    while (done < size) {
        const ssize_t n = ::write(fd, text.data() + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// What a library says on standard error while it fails on a hostile file
// (HDF5's error stacks, an allocator's complaint) is not for the user: the
// reason comes back through the pipe.
void quiet_standard_error() {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    ::dup2(null, STDERR_FILENO);
    ::close(null);
}

[[noreturn]] void child(const std::function<bool(std::string&)>& check, unsigned seconds, int fd) {
    limit_memory();
    quiet_standard_error();
    ::alarm(seconds);
    // fork passes the parent's handlers on, and the one of pending_files.cpp would remove or
    // rename the parent's temporary files from within the child.
    for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, SIG_DFL);
    int status = 1;
    std::string why;
    try {
        status = check(why) ? 0 : 1;
    } catch (const std::bad_alloc&) {
        // No reason is written for this case: the status alone tells the parent, so no text has to
        // be allocated when memory is short.
        status = out_of_memory_status;
    } catch (...) {
        why = "an unexpected exception";
    }
    if (status == 1) write_all(fd, why);
    ::_exit(status);
}

std::string read_all(int fd) {
    std::string text;
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return text;
        // Text past the limit is still read but not kept, so that a full pipe does not hold up the
        // writer.
        if (text.size() < message_limit) text.append(buffer, static_cast<std::size_t>(n));
    }
}

std::string ending(int status, unsigned seconds) {
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        if (sig == SIGALRM) return "did not finish within " + std::to_string(seconds) + " s";
        const char* name = ::strsignal(sig);
        return "ended by signal " + std::to_string(sig) + " (" + (name ? name : "unknown") + ")";
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == out_of_memory_status)
        return "ran out of memory";
    return "ended with status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

}  // namespace

bool run_contained(const std::function<bool(std::string& why)>& check, unsigned seconds,
                   std::string& why) {
    int fds[2];
    if (::pipe(fds) != 0) {
        why = std::string("cannot start a check: ") + std::strerror(errno);
        return false;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        // Taken before the close calls, which may change errno.
        why = std::string("cannot start a check: ") + std::strerror(errno);
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (pid == 0) {
        ::close(fds[0]);
        child(check, seconds, fds[1]);
    }
    ::close(fds[1]);
    // End of file comes only when no write end is open, so the parent must have closed its own
    // copy by now. Reading goes before waitpid because a child blocked on a full pipe would never
    // end.
    const std::string message = read_all(fds[0]);
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            why = std::string("cannot wait for a check: ") + std::strerror(errno);
            return false;
        }
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    // A check that returns false without a reason is reported as "ended with status 1".
    why = WIFEXITED(status) && WEXITSTATUS(status) == 1 && !message.empty()
              ? message
              : ending(status, seconds);
    return false;
}

}  // namespace companion
