// The system calls of the library, in one table: every file operation of
// io/, and the few that jobctl/ and the driver make on files by name (the
// card deck's lock, rename and unlink, the append-mode probe, the test for
// a regular file), go through it, so that a test can put failing versions
// in place (the N-th read failing with EIO, a write cut short by ENOSPC, a
// refused close, a rename the system refuses) and see what the layers and
// the program make of it. The table holds the system's own functions
// unless something replaced them.
//
// Every entry returns as its system function does: -1 with errno set, but
// the error number itself from fadvise (posix_fadvise).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace io {

struct SystemCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*pread)(int fd, void* buf, size_t n, off_t offset);
    ssize_t (*read)(int fd, void* buf, size_t n);
    ssize_t (*write)(int fd, const void* buf, size_t n);
    int (*ftruncate)(int fd, off_t length);
    int (*close)(int fd);
    int (*fstat)(int fd, struct stat* st);
    int (*stat)(const char* path, struct stat* st);
    off_t (*lseek)(int fd, off_t offset, int whence);
    int (*fadvise)(int fd, off_t offset, off_t length, int advice);  // posix_fadvise
    int (*flock)(int fd, int operation);                             // the card deck's hold
    int (*rename)(const char* from, const char* to);
    int (*unlink)(const char* path);
};

// The system's own functions.
const SystemCalls& real_system_calls();

// The table the library calls through (the system's functions at start).
SystemCalls& system_calls();

// For the life of the object the table is `replacement`; then it is again
// what it was before, whatever was put in it meanwhile. Swaps nest: the
// innermost one goes first.
class SystemCallSwap {
public:
    explicit SystemCallSwap(const SystemCalls& replacement);
    ~SystemCallSwap();
    SystemCallSwap(const SystemCallSwap&) = delete;
    SystemCallSwap& operator=(const SystemCallSwap&) = delete;
    SystemCallSwap(SystemCallSwap&&) = delete;
    SystemCallSwap& operator=(SystemCallSwap&&) = delete;

    // The table in place before this swap.
    [[nodiscard]] const SystemCalls& replaced() const { return replaced_; }

private:
    SystemCalls replaced_;
};

}  // namespace io
