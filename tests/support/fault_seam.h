// Failing system calls for tests: a seam puts functions in the library's
// table (io/system_calls.h) that let the N-th call of one kind fail, once or
// from then on, with a chosen error number, and passes every other call on
// to the table it found. When it goes, the table is again what it was.
//
// Seams nest, each with its own plan: a call reaches the innermost seam
// first, and only a call that seam lets through reaches the one outside it
// (and so on, down to the table in place before the outermost). They are
// made and ended in the order of a scope, innermost last made, first ended.
#pragma once

#include <atomic>
#include <cstdint>

#include "io/system_calls.h"

namespace support {

// Every entry of the table.
enum class Call {
    open,
    pread,
    read,
    write,
    ftruncate,
    close,
    fstat,
    stat,
    lseek,
    fadvise,
    flock,
    rename,
    unlink,
};
inline constexpr Call every_call[] = {
    Call::open, Call::pread, Call::read,    Call::write, Call::ftruncate, Call::close,  Call::fstat,
    Call::stat, Call::lseek, Call::fadvise, Call::flock, Call::rename,    Call::unlink,
};

enum class Failing {
    once,          // the N-th call fails; later ones succeed
    from_then_on,  // the N-th call and every later one fail
    cut_then_on,   // the N-th write puts only half its bytes on disk, every
                   // later one fails (a disk that fills inside a record)
};

class FaultSeam {
public:
    // `which` for pread also counts read (and the other way round): both
    // fetch the bytes of a file. A failing call returns -1 with errno `err`;
    // fadvise, which reports its error number itself, returns `err`. A failing close still releases
    // the descriptor, as the system does.
    FaultSeam(Call which, std::int64_t nth, int err, Failing how = Failing::once);
    ~FaultSeam();
    FaultSeam(const FaultSeam&) = delete;
    FaultSeam& operator=(const FaultSeam&) = delete;

    // Calls of the kind seen so far, and whether one was made to fail.
    std::int64_t calls() const { return seen_; }
    bool fired() const { return fired_; }

    // For the seam's own functions (fault_seam.cpp).
    struct Access;

private:
    Call which_;
    std::int64_t nth_;
    int err_;
    Failing how_;
    // Counted by whichever thread makes the call (the read-ahead thread
    // gives its hints itself).
    std::atomic<std::int64_t> seen_{0};
    std::atomic<bool> fired_{false};
    FaultSeam* outer_;
    io::SystemCallSwap swap_;
};

// The name of a kind of call, for messages.
const char* call_name(Call which);

}  // namespace support
