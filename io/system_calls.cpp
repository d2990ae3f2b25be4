/*
 * Holds the table the library calls the system through, made on first use from the system's own
 * functions, and lets a SystemCallSwap exchange it whole.
 */
#include "io/system_calls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>

namespace io {

const SystemCalls& real_system_calls() {
    // The entries are matched by position, so they keep the order of SystemCalls' members.
    static const SystemCalls real{
        [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
        ::pread,
        ::read,
        ::write,
        ::ftruncate,
        ::close,
        ::fstat,
        ::stat,
        ::lseek,
        ::posix_fadvise,
        ::flock,
        std::rename,
        ::unlink,
    };
    return real;
}

SystemCalls& system_calls() {
    static SystemCalls table = real_system_calls();
    return table;
}

SystemCallSwap::SystemCallSwap(const SystemCalls& replacement) : replaced_(system_calls()) {
    system_calls() = replacement;
}

SystemCallSwap::~SystemCallSwap() { system_calls() = replaced_; }

}  // namespace io
