/*
 * Clears what ended processes left in a directory. Names that begin with the tool's prefix and a
 * process id are collected first and split into journals and other files. The sets the journals
 * name are then finished, and the other files still there are unlinked.
 */
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <vector>

#include "tools/common/output_file.h"

namespace companion {
namespace {

// The process id in ".TOOL-PID-..." and whether the name is a set's
// journal (".TOOL-PID-set"); 0 for a name of another kind.
pid_t owner(const std::string& name, const std::string& prefix, bool& journal) {
    // With the prefix ".ds2nc-", the name ".ds2nc-1234-set" gives 1234 and sets journal;
    // ".ds2nc-x" has no digits and gives 0.
    if (name.rfind(prefix, 0) != 0) return 0;
    std::size_t at = prefix.size();
    long pid = 0;
    while (at < name.size() && name[at] >= '0' && name[at] <= '9' && pid < 1L << 30)
        pid = pid * 10 + (name[at++] - '0');
    if (at == prefix.size() || at >= name.size() || name[at] != '-') return 0;
    journal = name.compare(at, std::string::npos, "-set") == 0;
    return static_cast<pid_t>(pid);
}

// Only ESRCH shows that the process has ended; EPERM would mean that it runs under another user.
bool gone(pid_t pid) { return pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH; }

// Renames each temporary file the journal names that is still there.
void finish_set(const std::string& dir, const std::string& journal) {
    std::ifstream in(dir + "/" + journal);
    std::string temporary, target;
    while (std::getline(in, temporary) && std::getline(in, target)) {
        // A name with a slash could lead out of the directory, so its pair is passed over.
        if (temporary.find('/') != std::string::npos || target.find('/') != std::string::npos)
            continue;
        struct stat st {};
        if (::lstat((dir + "/" + temporary).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            std::rename((dir + "/" + temporary).c_str(), (dir + "/" + target).c_str());
    }
}

}  // namespace

void remove_leftovers(const std::string& dir, const std::string& tool) {
    const std::string prefix = "." + tool + "-";
    std::vector<std::string> journals, files;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            bool journal = false;
            const pid_t pid = owner(e->d_name, prefix, journal);
            if (pid > 0 && gone(pid)) (journal ? journals : files).push_back(e->d_name);
        }
        ::closedir(d);
    }
    // Journals come first: a temporary file of a set may also be listed in files, and unlinking it
    // before its rename would lose a member of the new set.
    for (const std::string& j : journals) {
        finish_set(dir, j);
        ::unlink((dir + "/" + j).c_str());
    }
    for (const std::string& f : files) {
        struct stat st {};
        if (::lstat((dir + "/" + f).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            ::unlink((dir + "/" + f).c_str());
    }
}

}  // namespace companion
