/*
 * Counts the system calls of one chosen kind and makes the due ones return -1 with a chosen errno,
 * while the rest go on to the real functions. The constructor fills the shared plan and then
 * points the table at the wrappers; the destructor puts the real functions back. There is one plan
 * and one table for the whole process, so only one seam may exist at a time: a second would reset
 * the count of the first, and whichever ended first would remove the wrappers for both.
 */
#include "support/fault_seam.h"

#include <unistd.h>

#include <cerrno>

#include "io/system_calls.h"

namespace support {
namespace {

struct Plan {
    Call which = Call::open;
    std::int64_t nth = 0;
    int err = 0;
    Failing how = Failing::once;
    std::int64_t seen = 0;
    bool fired = false;
};
Plan plan;

bool counted(Call call) {
    const bool fetch = call == Call::pread || call == Call::read;
    const bool wanted = plan.which == Call::pread || plan.which == Call::read;
    return call == plan.which || (fetch && wanted);
}

// True when this call of kind `call` is to fail: errno is then set.
bool fails(Call call) {
    if (!counted(call)) return false;
    // Only calls of the wanted kind get this far, so others neither move the count nor touch
    // errno. The first one counts as 1, so an nth of 0 with Failing::once never fires.
    ++plan.seen;
    const bool due = plan.how == Failing::once ? plan.seen == plan.nth : plan.seen >= plan.nth;
    if (!due) return false;
    plan.fired = true;
    errno = plan.err;
    return true;
}

const io::SystemCalls& real() { return io::real_system_calls(); }

int open_call(const char* path, int flags, mode_t mode) {
    return fails(Call::open) ? -1 : real().open(path, flags, mode);
}
ssize_t pread_call(int fd, void* buf, size_t n, off_t at) {
    return fails(Call::pread) ? -1 : real().pread(fd, buf, n, at);
}
ssize_t read_call(int fd, void* buf, size_t n) {
    return fails(Call::read) ? -1 : real().read(fd, buf, n);
}
ssize_t write_call(int fd, const void* buf, size_t n) {
    // Looks ahead to the number this write will get. With nth 3 and 100 bytes, the third write
    // stores 50 and returns 50 as a success, and the fourth fails. A single byte cannot be halved,
    // so such a write fails at once.
    if (plan.how == Failing::cut_then_on && counted(Call::write) && plan.seen + 1 == plan.nth &&
        n > 1) {
        // This path does not go through fails, so it has to count the call itself.
        ++plan.seen;
        plan.fired = true;
        return real().write(fd, buf, n / 2);
    }
    return fails(Call::write) ? -1 : real().write(fd, buf, n);
}
int ftruncate_call(int fd, off_t length) {
    return fails(Call::ftruncate) ? -1 : real().ftruncate(fd, length);
}
// A refused close still releases the descriptor, as the system does.
int close_call(int fd) {
    if (!fails(Call::close)) return real().close(fd);
    // The real close may change errno, so the planned error is kept and put back.
    const int err = errno;
    real().close(fd);
    errno = err;
    return -1;
}
int fstat_call(int fd, struct stat* st) { return fails(Call::fstat) ? -1 : real().fstat(fd, st); }

}  // namespace

FaultSeam::FaultSeam(Call which, std::int64_t nth, int err, Failing how) {
    // The members not listed fall back to their defaults, so each seam starts with a count of zero
    // and nothing fired.
    plan = Plan{which, nth, err, how};
    io::SystemCalls& table = io::system_calls();
    table.open = open_call;
    table.pread = pread_call;
    table.read = read_call;
    table.write = write_call;
    table.ftruncate = ftruncate_call;
    table.close = close_call;
    table.fstat = fstat_call;
}

FaultSeam::~FaultSeam() { io::system_calls() = io::real_system_calls(); }

std::int64_t FaultSeam::calls() const { return plan.seen; }
bool FaultSeam::fired() const { return plan.fired; }

const char* call_name(Call which) {
    switch (which) {
        case Call::open:
            return "open";
        case Call::pread:
            return "pread";
        case Call::read:
            return "read";
        case Call::write:
            return "write";
        case Call::ftruncate:
            return "ftruncate";
        case Call::close:
            return "close";
        case Call::fstat:
            return "fstat";
    }
    return "?";
}

}  // namespace support
