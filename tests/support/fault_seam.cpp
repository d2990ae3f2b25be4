#include "support/fault_seam.h"

#include <cerrno>
#include <cstdlib>

namespace support {

namespace {

// The innermost seam in place, and, while a call is passed on from a seam
// to the table that seam found, the seam it reaches next (nullptr: the
// innermost). The second is the calling thread's own.
std::atomic<FaultSeam*> innermost{nullptr};
thread_local FaultSeam* passed_to = nullptr;

bool fetches(Call call) { return call == Call::pread || call == Call::read; }

}  // namespace

struct FaultSeam::Access {
    // The seam a call reaches; none only while the outermost seam is being
    // put in place or taken away (a call of the read-ahead thread then goes
    // to the system).
    static FaultSeam* current() { return passed_to ? passed_to : innermost.load(); }

    static bool counted(const FaultSeam& s, Call call) {
        return call == s.which_ || (fetches(call) && fetches(s.which_));
    }

    // True when this call is to fail at seam `s`.
    static bool fails(FaultSeam& s, Call call) {
        if (!counted(s, call)) return false;
        const std::int64_t seen = ++s.seen_;
        const bool due = s.how_ == Failing::once ? seen == s.nth_ : seen >= s.nth_;
        if (due) s.fired_ = true;
        return due;
    }

    // A write that puts half its bytes on disk instead of failing.
    static bool cuts(FaultSeam& s, std::size_t n) {
        if (s.how_ != Failing::cut_then_on || !counted(s, Call::write) || s.seen_ + 1 != s.nth_ ||
            n < 2)
            return false;
        ++s.seen_;
        s.fired_ = true;
        return true;
    }

    // Calls the entry of the table `s` found, as a call that `s` let pass.
    template <class Entry, class... Args>
    static auto pass_on(FaultSeam& s, Entry io::SystemCalls::*entry, Args... args) {
        FaultSeam* const before = passed_to;
        passed_to = s.outer_;
        const auto result = (s.swap_.replaced().*entry)(args...);
        passed_to = before;
        return result;
    }

    // The seam's version of entry `entry` of kind `call`: -1 and errno, or
    // the error number itself for the entries that return it.
    template <Call call, auto entry, bool returns_error = false, class... Args>
    static auto through(Args... args) {
        FaultSeam* const seam = current();
        if (!seam) return (io::real_system_calls().*entry)(args...);
        FaultSeam& s = *seam;
        using Result = decltype(pass_on(s, entry, args...));
        if (fails(s, call)) {
            if (returns_error) return static_cast<Result>(s.err_);
            errno = s.err_;
            return static_cast<Result>(-1);
        }
        return pass_on(s, entry, args...);
    }

    static ssize_t write(int fd, const void* buf, size_t n) {
        FaultSeam* const seam = current();
        if (seam && cuts(*seam, n)) return pass_on(*seam, &io::SystemCalls::write, fd, buf, n / 2);
        return through<Call::write, &io::SystemCalls::write>(fd, buf, n);
    }

    static int close(int fd) {
        FaultSeam* const seam = current();
        if (!seam) return io::real_system_calls().close(fd);
        FaultSeam& s = *seam;
        if (!fails(s, Call::close)) return pass_on(s, &io::SystemCalls::close, fd);
        pass_on(s, &io::SystemCalls::close, fd);
        errno = s.err_;
        return -1;
    }

    static io::SystemCalls table() {
        using T = io::SystemCalls;
        return T{
            through<Call::open, &T::open, false, const char*, int, mode_t>,
            through<Call::pread, &T::pread, false, int, void*, size_t, off_t>,
            through<Call::read, &T::read, false, int, void*, size_t>,
            write,
            through<Call::ftruncate, &T::ftruncate, false, int, off_t>,
            close,
            through<Call::fstat, &T::fstat, false, int, struct stat*>,
            through<Call::stat, &T::stat, false, const char*, struct stat*>,
            through<Call::lseek, &T::lseek, false, int, off_t, int>,
            through<Call::fadvise, &T::fadvise, true, int, off_t, off_t, int>,
            through<Call::flock, &T::flock, false, int, int>,
            through<Call::rename, &T::rename, false, const char*, const char*>,
            through<Call::unlink, &T::unlink, false, const char*>,
        };
    }
};

FaultSeam::FaultSeam(Call which, std::int64_t nth, int err, Failing how)
    : which_(which),
      nth_(nth),
      err_(err),
      how_(how),
      outer_(innermost.load()),
      swap_(Access::table()) {
    innermost = this;
}

// The table goes back (swap_ ends) after the seam has left the chain.
FaultSeam::~FaultSeam() {
    // Seams end in the order of their scopes.
    if (innermost.load() != this) std::abort();
    innermost = outer_;
}

const char* call_name(Call which) {
    switch (which) {
        case Call::open: return "open";
        case Call::pread: return "pread";
        case Call::read: return "read";
        case Call::write: return "write";
        case Call::ftruncate: return "ftruncate";
        case Call::close: return "close";
        case Call::fstat: return "fstat";
        case Call::stat: return "stat";
        case Call::lseek: return "lseek";
        case Call::fadvise: return "fadvise";
        case Call::flock: return "flock";
        case Call::rename: return "rename";
        case Call::unlink: return "unlink";
    }
    return "?";
}

}  // namespace support
