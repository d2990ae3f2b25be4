// The end of a run, recorded: its seconds, then its status. Each file is
// written whole under a temporary name and renamed into place, so that a
// status file is whole and means the run finished; every failed call is
// reported with its errno. The file calls go through the library's table
// of system calls, where a test can make one fail.
#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "io/system_calls.h"
#include "tools/batch/batch.h"

namespace batch {
namespace {

std::string failed(const char* call, const fs::path& file, int err) {
    return std::string(call) + " " + file.string() + ": " + std::strerror(err);
}

bool write_all(int fd, std::string_view text, const fs::path& file, std::string& error) {
    const io::SystemCalls& sys = io::system_calls();
    while (!text.empty()) {
        const ssize_t n = sys.write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = failed("write", file, n < 0 ? errno : ENOSPC);
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

bool write_whole(const fs::path& file, const std::string& text, std::string& error) {
    const io::SystemCalls& sys = io::system_calls();
    const fs::path partial = file.string() + ".partial";
    const int fd = sys.open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = failed("open", partial, errno);
        return false;
    }
    bool ok = write_all(fd, text, partial, error);
    if (sys.close(fd) != 0 && ok) {
        error = failed("close", partial, errno);
        ok = false;
    }
    if (ok && sys.rename(partial.c_str(), file.c_str()) != 0) {
        error = "rename " + partial.string() + " to " + file.string() + ": " + std::strerror(errno);
        ok = false;
    }
    if (!ok) sys.unlink(partial.c_str());
    return ok;
}

bool record_finish(const fs::path& dir, int exit_status, double seconds, std::string& error) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f\n", seconds);
    std::ostringstream identity;
    identity << std::ifstream(dir / identity_file).rdbuf();
    return write_whole(dir / seconds_file, text, error) &&
           write_whole(dir / status_file, std::to_string(exit_status) + "\n" + identity.str(),
                       error);
}

}  // namespace batch
