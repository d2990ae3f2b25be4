#include "tools/common/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace companion {
namespace {

// The temporary file's name for the signal handler, which may only use
// what is async-signal-safe.
char pending_name[4096];

void remove_pending_and_end(int signal) {
    if (pending_name[0] != '\0') ::unlink(pending_name);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void watch_signals(const std::string& name) {
    if (name.size() >= sizeof pending_name) return;
    std::memcpy(pending_name, name.c_str(), name.size() + 1);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, remove_pending_and_end);
}

void stop_watching() {
    for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, SIG_DFL);
    pending_name[0] = '\0';
}

std::string directory_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

OutputFile::~OutputFile() { discard(); }

bool OutputFile::reserve(const std::string& path, const std::string& tool, std::string& why) {
    discard();
    if (path.empty() || path.back() == '/') {
        why = "cannot write " + path + ": not a file name";
        return false;
    }
    std::string name = directory_of(path) + "/." + tool + "-XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        why = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    ::close(fd);
    path_ = path;
    temporary_ = name;
    watch_signals(temporary_);
    return true;
}

bool OutputFile::commit(std::string& why) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::chmod(temporary_.c_str(), 0666 & ~mask) != 0 ||
        std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        why = "cannot write " + path_ + ": " + std::strerror(errno);
        discard();
        return false;
    }
    temporary_.clear();
    stop_watching();
    return true;
}

void OutputFile::discard() {
    if (temporary_.empty()) return;
    ::unlink(temporary_.c_str());
    temporary_.clear();
    stop_watching();
}

}  // namespace companion
