/*
 * Forks a child for the work and carries its result back as bytes through a pipe. The first byte
 * tells which text follows: "1" the payload, "0" the reason for a failure. The parent reads to the
 * end of the pipe, then collects the child's status, and believes the bytes only if both went
 * well.
 */
#include "tools/common/contained_call.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace companion {
namespace {

bool write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

[[noreturn]] void run_child(int fd, const std::function<bool(std::string&, std::string&)>& work) {
    std::string payload, why;
    const bool done = work(payload, why);
    // The mark makes even an empty payload one byte long, so the parent can tell it from a child
    // that wrote nothing.
    const bool written = write_all(fd, (done ? "1" : "0") + (done ? payload : why));
    ::_exit(written ? 0 : 1);
}

bool read_all(int fd, std::string& bytes) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // End of file comes only when no process holds the write end open, which is why the parent
        // closes its own copy before reading.
        if (n == 0) return true;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

// How the child ended, when it did not hand back a whole result.
std::string child_end(int status) {
    if (WIFSIGNALED(status))
        return "ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
               ::strsignal(WTERMSIG(status)) + ")";
    return "ended with status " + std::to_string(WEXITSTATUS(status)) + " without a result";
}

}  // namespace

bool contained_call(const std::function<bool(std::string& payload, std::string& why)>& work,
                    std::string& payload, std::string& why) {
    int ends[2];
    if (::pipe(ends) != 0) {
        why = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        why = std::string("cannot start a process: ") + std::strerror(errno);
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
    }
    if (child == 0) {
        ::close(ends[0]);
        run_child(ends[1], work);
    }
    ::close(ends[1]);
    std::string bytes;
    // Reading must come before waitpid: a child with more to write than the pipe holds would
    // block, and the parent would wait for it forever.
    const bool read = read_all(ends[0], bytes);
    ::close(ends[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed halfway may leave bytes that look like a result, so its exit status has to
    // agree.
    const bool whole = read && WIFEXITED(status) && WEXITSTATUS(status) == 0 && !bytes.empty();
    if (!whole) {
        why = child_end(status);
        return false;
    }
    (bytes[0] == '1' ? payload : why) = bytes.substr(1);
    return bytes[0] == '1';
}

}  // namespace companion
