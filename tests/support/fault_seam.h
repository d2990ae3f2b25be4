// Failing system calls for the unit layer's tests: puts functions in the
// unit layer's table (io/system_calls.h) that let the N-th call of one kind
// fail, once or from then on, with a chosen error number, and passes every
// other call to the system. Restores the system's functions when it goes.
#pragma once

#include <cstdint>

namespace support {

enum class Call { open, pread, read, write, ftruncate, close, fstat };

enum class Failing {
    once,          // the N-th call fails; later ones succeed
    from_then_on,  // the N-th call and every later one fail
    cut_then_on,   // the N-th write puts only half its bytes on disk, every
                   // later one fails (a disk that fills inside a record)
};

class FaultSeam {
public:
    // `which` for pread also counts read (and the other way round): both
    // fetch the bytes of a file.
    FaultSeam(Call which, std::int64_t nth, int err, Failing how = Failing::once);
    ~FaultSeam();
    FaultSeam(const FaultSeam&) = delete;
    FaultSeam& operator=(const FaultSeam&) = delete;

    // Calls of the kind seen so far, and whether one was made to fail.
    std::int64_t calls() const;
    bool fired() const;
};

// The name of a kind of call, for messages.
const char* call_name(Call which);

}  // namespace support
