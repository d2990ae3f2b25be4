#include "tools/common/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/common/pending_files.h"

namespace companion {

std::string directory_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void remove_pending_files() { pending::finish(); }

OutputFile::~OutputFile() { discard(); }

bool OutputFile::reserve(const std::string& path, const std::string& tool, std::string& why) {
    discard();
    if (path.empty() || path.back() == '/') {
        why = "cannot write " + path + ": not a file name";
        return false;
    }
    std::string name = directory_of(path) + "/." + tool + "-" + std::to_string(::getpid()) + "-XXXXXX";
    pending::SignalsHeld held;
    pending::watch_signals();
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        why = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    ::close(fd);
    path_ = path;
    temporary_ = name;
    pending::add(temporary_);
    return true;
}

bool OutputFile::commit(std::string& why) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    pending::SignalsHeld held;
    if (::chmod(temporary_.c_str(), 0666 & ~mask) != 0 ||
        std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        why = "cannot write " + path_ + ": " + std::strerror(errno);
        discard();
        return false;
    }
    pending::remove(temporary_);
    temporary_.clear();
    return true;
}

void OutputFile::discard() {
    if (temporary_.empty()) return;
    pending::SignalsHeld held;
    ::unlink(temporary_.c_str());
    pending::remove(temporary_);
    temporary_.clear();
}

}  // namespace companion
