// A program whose standard output and error are captured, with a time
// limit: a Slurm command that hangs on a controller that does not answer
// is killed, with its whole process group, when the limit has passed.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include "tools/batch/batch.h"

namespace batch {
namespace {

using Clock = std::chrono::steady_clock;

struct Pipes {
    int out[2] = {-1, -1}, err[2] = {-1, -1};
    ~Pipes() {
        for (const int fd : {out[0], out[1], err[0], err[1]})
            if (fd >= 0) close(fd);
    }
};

int milliseconds_left(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Reads both pipes together (neither can fill up while the other is waited
// on) until both are closed; false when the deadline came first.
bool drain(Pipes& p, Captured& c, Clock::time_point deadline) {
    pollfd fds[2] = {{p.out[0], POLLIN, 0}, {p.err[0], POLLIN, 0}};
    std::string* into[2] = {&c.out, &c.err};
    int open_pipes = 2;
    char buf[4096];
    while (open_pipes > 0) {
        const int left = milliseconds_left(deadline);
        if (left == 0) return false;
        const int ready = poll(fds, 2, left);
        if (ready < 0 && errno != EINTR) {
            c.err += std::string("poll: ") + std::strerror(errno);
            return false;
        }
        for (int i = 0; ready > 0 && i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                fds[i].fd = -1;
                --open_pipes;
                continue;
            }
            into[i]->append(buf, static_cast<std::size_t>(n));
        }
    }
    return true;
}

}  // namespace

Captured run_captured(const std::vector<std::string>& argv, int seconds) {
    Captured c;
    Pipes p;
    if (pipe2(p.out, O_CLOEXEC) != 0 || pipe2(p.err, O_CLOEXEC) != 0) {
        c.err = "cannot start " + argv[0] + ": pipe: " + std::strerror(errno);
        return c;
    }
    Child child{argv[0], argv, "", "", "", p.out[1], p.err[1]};
    const pid_t pid = spawn(child, c.err);
    close(p.out[1]);
    close(p.err[1]);
    p.out[1] = p.err[1] = -1;
    if (pid < 0) return c;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
    const bool in_time = drain(p, c, deadline);
    if (!in_time) stop_child(pid, SIGKILL);
    int ws = 0;
    while (waitpid(pid, &ws, 0) < 0) {
        if (errno != EINTR) {
            c.err += std::string("waitpid: ") + std::strerror(errno);
            return c;
        }
    }
    if (!in_time) {
        c.timed_out = true;
        c.err = argv[0] + " gave no answer within " + std::to_string(seconds) + " s";
        return c;
    }
    c.status = exit_status_of(ws);
    return c;
}

}  // namespace batch
