// The table of system calls and the tests' seam over it: every entry can be
// made to fail, as its system function fails, and seams and swaps nest,
// each giving back the table it found.
#include "io/system_calls.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "support/fault_seam.h"

namespace {

using support::Call;
using support::FaultSeam;

// Calls entry `call` of the table once with arguments the system refuses
// harmlessly or accepts (a descriptor that is not open, a path that does
// not exist); gives the result and errno after it.
struct Outcome {
    long result;
    int err;
};
Outcome call_once(Call call) {
    const io::SystemCalls& t = io::system_calls();
    const char* missing = "no such file here";
    char byte = 0;
    struct stat st {};
    errno = 0;
    long r = 0;
    switch (call) {
        case Call::open: r = t.open(missing, 0, 0); break;
        case Call::pread: r = t.pread(-1, &byte, 1, 0); break;
        case Call::read: r = t.read(-1, &byte, 1); break;
        case Call::write: r = t.write(-1, &byte, 1); break;
        case Call::ftruncate: r = t.ftruncate(-1, 0); break;
        case Call::close: r = t.close(-1); break;
        case Call::fstat: r = t.fstat(-1, &st); break;
        case Call::stat: r = t.stat(missing, &st); break;
        case Call::lseek: r = t.lseek(-1, 0, SEEK_SET); break;
        case Call::fadvise: r = t.fadvise(-1, 0, 0, 0); break;
        case Call::flock: r = t.flock(-1, 0); break;
        case Call::rename: r = t.rename(missing, missing); break;
        case Call::unlink: r = t.unlink(missing); break;
    }
    return {r, errno};
}

TEST(FaultSeam, EveryEntryFailsAsItsSystemFunctionFails) {
    for (Call call : support::every_call) {
        SCOPED_TRACE(support::call_name(call));
        const bool returns_error = call == Call::fadvise;
        FaultSeam seam(call, 1, EROFS);
        const Outcome o = call_once(call);
        EXPECT_TRUE(seam.fired());
        EXPECT_EQ(seam.calls(), 1);
        if (returns_error) {
            EXPECT_EQ(o.result, EROFS);
        } else {
            EXPECT_EQ(o.result, -1);
            EXPECT_EQ(o.err, EROFS);
        }
        // The second call reaches the system.
        const Outcome next = call_once(call);
        EXPECT_NE(returns_error ? next.result : next.err, EROFS);
        EXPECT_EQ(seam.calls(), 2);
    }
}

TEST(FaultSeam, SeamsNestEachWithItsOwnPlanAndGiveBackTheTable) {
    const io::SystemCalls before = io::system_calls();
    {
        FaultSeam outer(Call::unlink, 2, EBUSY);
        const io::SystemCalls outers = io::system_calls();
        {
            FaultSeam inner(Call::unlink, 1, EPERM);
            FaultSeam other(Call::open, 1, EACCES);          // counts no unlink
            EXPECT_EQ(call_once(Call::unlink).err, EPERM);   // inner's first
            EXPECT_EQ(call_once(Call::unlink).err, ENOENT);  // outer's first, passed on
            EXPECT_EQ(call_once(Call::unlink).err, EBUSY);   // outer's second
            EXPECT_EQ(inner.calls(), 3);
            EXPECT_EQ(outer.calls(), 2);
            EXPECT_EQ(other.calls(), 0);
        }
        EXPECT_EQ(io::system_calls().unlink, outers.unlink);
        EXPECT_EQ(call_once(Call::unlink).err, ENOENT);  // outer's third
        EXPECT_EQ(outer.calls(), 3);
    }
    EXPECT_EQ(io::system_calls().unlink, before.unlink);
    EXPECT_EQ(io::system_calls().unlink, io::real_system_calls().unlink);
}

// A table swapped in inside a seam is passed the seam's calls; the seam
// made inside that swap passes its own on to it.
int refusing_rename(const char*, const char*) {
    errno = EXDEV;
    return -1;
}

TEST(SystemCallSwap, ASwapInsideASeamIsReachedAndGivenBack) {
    FaultSeam seam(Call::rename, 3, EIO);
    {
        io::SystemCalls swapped = io::system_calls();
        swapped.rename = refusing_rename;
        io::SystemCallSwap swap(swapped);
        FaultSeam inner(Call::rename, 1, EPERM);
        EXPECT_EQ(call_once(Call::rename).err, EPERM);
        EXPECT_EQ(call_once(Call::rename).err, EXDEV);  // the swapped function
        EXPECT_EQ(seam.calls(), 0);                     // the swap did not pass it on
    }
    EXPECT_EQ(call_once(Call::rename).err, ENOENT);
    EXPECT_EQ(seam.calls(), 1);
}

}  // namespace
