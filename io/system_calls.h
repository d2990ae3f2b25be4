// The system calls of the unit layer, in one table: every file operation of
// io/ goes through it, so that a test can put failing versions in place (the
// N-th read failing with EIO, a write cut short by ENOSPC, a refused close)
// and see what the layer and the program make of it. The table holds the
// system's own functions unless something replaced them.
#pragma once

#include <pthread.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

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
    int (*clock_gettime)(clockid_t clock, timespec* now);  // how long a read took
    // The read-ahead thread's start (read_ahead.h).
    int (*pthread_create)(pthread_t* thread, const pthread_attr_t* attr, void* (*run)(void*),
                          void* arg);
};

// The system's own functions.
const SystemCalls& real_system_calls();

// The table the unit layer calls through (the system's functions at start).
SystemCalls& system_calls();

}  // namespace io
