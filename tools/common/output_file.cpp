/*
 * Keeps an output under a temporary name until commit renames it onto the path asked for. Each
 * temporary file is recorded both in the pending list, for cleanup at a sudden end, and in
 * asked_names, for messages; reserve enters it in both, and commit and discard take it out again.
 * A non-empty `temporary_` means that the object still has a file to commit or remove.
 */
#include "tools/common/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "tools/common/pending_files.h"

namespace companion {
namespace {

// The name each temporary file not yet committed takes, for messages.
std::map<std::string, std::string>& asked_names() {
    // Built on first use, so it does not depend on the order in which static objects are
    // initialised.
    static std::map<std::string, std::string> names;
    return names;
}

}  // namespace

std::string asked_name_of(std::string_view temporary) {
    const auto at = asked_names().find(std::string(temporary));
    return at == asked_names().end() ? std::string(temporary) : at->second;
}

std::string directory_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // "/a" gives "/", and "d/e/f" gives "d/e".
    return slash == 0 ? "/" : path.substr(0, slash);
}

void remove_pending_files() { pending::finish(); }

OutputFile::~OutputFile() { discard(); }

bool OutputFile::reserve(const std::string& path, const std::string& tool, std::string& why) {
    // Drops the file of an earlier reservation, so one object can be used again.
    discard();
    if (path.empty() || path.back() == '/') {
        why = "cannot write " + path + ": not a file name";
        return false;
    }
    // The temporary file shares the target's directory because rename cannot move a file between
    // file systems.
    std::string name =
        directory_of(path) + "/." + tool + "-" + std::to_string(::getpid()) + "-XXXXXX";
    // Signals are held from before the file exists until it is listed; one arriving in between
    // would leave it behind.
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
    asked_names()[temporary_] = path_;
    return true;
}

bool OutputFile::commit(std::string& why) {
    // The mask can be read only by setting it, so it is put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    pending::SignalsHeld held;
    // mkstemp makes a file that only its owner can use; with a mask of 022 this widens it to 0644.
    if (::chmod(temporary_.c_str(), 0666 & ~mask) != 0 ||
        std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        // The message is built before discard, whose own calls could change errno.
        why = "cannot write " + path_ + ": " + std::strerror(errno);
        discard();
        return false;
    }
    pending::remove(temporary_);
    asked_names().erase(temporary_);
    temporary_.clear();
    return true;
}

void OutputFile::discard() {
    if (temporary_.empty()) return;
    pending::SignalsHeld held;
    ::unlink(temporary_.c_str());
    pending::remove(temporary_);
    asked_names().erase(temporary_);
    temporary_.clear();
}

}  // namespace companion
