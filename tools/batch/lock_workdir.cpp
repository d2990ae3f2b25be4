// One runner per work directory: an exclusive flock on
// WORKDIR/.kelmar-batch/lock, held until the process ends (the system lets
// it go however the runner dies), with the holder's process id written in
// the file for the runner that finds it taken. On a file system without
// flock the runner goes on unheld, with a warning.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "io/system_calls.h"
#include "tools/batch/batch.h"

namespace batch {
namespace {

std::string holder(int fd) {
    char text[32] = {};
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    std::string pid(text, n > 0 ? static_cast<std::size_t>(n) : 0);
    while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
    return pid.empty() ? "whose pid is not yet written" : "pid " + pid;
}

}  // namespace

bool lock_workdir(const fs::path& workdir, std::string& error, std::string& warning) {
    const fs::path dir = workdir / runner_dir;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        error = "cannot make " + dir.string() + ": " + ec.message();
        return false;
    }
    const io::SystemCalls& sys = io::system_calls();
    const fs::path file = dir / lock_file;
    const int fd = sys.open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot open " + file.string() + ": " + std::strerror(errno);
        return false;
    }
    if (sys.flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        // A file system without flock (Lustre mounted without it, say)
        // cannot hold the lock: the runner goes on without it, and says so.
        if (err == ENOSYS || err == ENOLCK || err == EOPNOTSUPP) {
            warning = "warning: " + file.string() + " cannot be locked (" + std::strerror(err) +
                      "): nothing keeps a second runner out of " + workdir.string();
            sys.close(fd);
            return true;
        }
        error = err == EWOULDBLOCK
                    ? workdir.string() + " is in use by another kelmar-batch (" + holder(fd) + ")"
                    : "cannot lock " + file.string() + ": " + std::strerror(err);
        sys.close(fd);
        return false;
    }
    // The descriptor stays open, and the lock held, for the life of the runner.
    const std::string pid = std::to_string(getpid()) + "\n";
    if (sys.ftruncate(fd, 0) != 0 ||
        sys.write(fd, pid.data(), pid.size()) != static_cast<ssize_t>(pid.size())) {
        error = "cannot write " + file.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace batch
