#include "tools/common/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace companion {
namespace {

// The names of the temporary files not yet committed, for the signal
// handler, which may only use what is async-signal-safe: a few fixed slots.
constexpr std::size_t pending_slots = 4;
char pending_names[pending_slots][4096];
// The name each pending file takes when complete, for messages.
std::string asked_names[pending_slots];

void remove_pending_and_end(int signal) {
    remove_pending_files();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void watch_signals(const std::string& name, const std::string& asked) {
    if (name.size() >= sizeof pending_names[0]) return;
    for (std::size_t i = 0; i < pending_slots; ++i) {
        char* slot = pending_names[i];
        if (slot[0] != '\0') continue;
        std::memcpy(slot, name.c_str(), name.size() + 1);
        asked_names[i] = asked;
        for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, remove_pending_and_end);
        return;
    }
}

void stop_watching(const std::string& name) {
    bool any = false;
    for (auto& slot : pending_names) {
        if (name == slot) slot[0] = '\0';
        any = any || slot[0] != '\0';
    }
    if (!any)
        for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, SIG_DFL);
}

std::string directory_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string asked_name_of(std::string_view temporary) {
    for (std::size_t i = 0; i < pending_slots; ++i)
        if (pending_names[i][0] != '\0' && temporary == pending_names[i]) return asked_names[i];
    return std::string(temporary);
}

void remove_pending_files() {
    for (auto& slot : pending_names)
        if (slot[0] != '\0') ::unlink(slot);
}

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
    watch_signals(temporary_, path_);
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
    stop_watching(temporary_);
    temporary_.clear();
    return true;
}

void OutputFile::discard() {
    if (temporary_.empty()) return;
    ::unlink(temporary_.c_str());
    stop_watching(temporary_);
    temporary_.clear();
}

}  // namespace companion
