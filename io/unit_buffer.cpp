// The buffered state of units: the read window filled with pread (or read
// on a pipe), passing over bytes by moving the position, and pending output
// written out in large blocks.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "io/unit_buffer.h"

namespace io {
namespace {
volatile std::sig_atomic_t stop_flag = 0;
void (*stop_action)() = nullptr;
}  // namespace

void request_stop() noexcept { stop_flag = 1; }
bool stop_requested() { return stop_flag != 0; }
void set_stop_action(void (*action)()) { stop_action = action; }

}  // namespace io

namespace io::detail {

// A request to stop is acted on at the start of every unit operation and
// where a read or a write was interrupted for it: the action ends the run
// (an action that returns lets the operation go on).
void act_on_stop_request() {
    if (stop_flag != 0 && stop_action) stop_action();
}

namespace {

// Writes n bytes; on failure `written` is how many reached the file. An
// interrupted write is taken up again, unless the run is to stop: a pipe
// whose reader has stalled would hold the run for ever.
bool write_all(int fd, const unsigned char* data, std::size_t n, int& err, std::size_t& written) {
    written = 0;
    while (written < n) {
        ssize_t done = system_calls().write(fd, data + written, n - written);
        if (done < 0) {
            if (errno == EINTR && stop_flag == 0) continue;
            err = errno;
            return false;
        }
        written += static_cast<std::size_t>(done);
    }
    return true;
}

// Opens the write side of a pipe connected for reading; a pipe without a
// reader fails at once (ENXIO) instead of waiting for one.
bool open_pipe_for_writing(Unit& unit) {
    const int wfd = open_file(unit.name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (wfd < 0) return false;
    ::fcntl(wfd, F_SETFL, ::fcntl(wfd, F_GETFL) & ~O_NONBLOCK);
    ::dup2(wfd, unit.fd);
    system_calls().close(wfd);
    unit.pipe = false;
    return true;
}

// Tells the kernel, at the first read of a file that can be positioned,
// that it is read from start to end (see unit_buffer.h).
void advise_sequential(Unit& unit) {
    if (unit.advised) return;
    unit.advised = true;
    system_calls().fadvise(unit.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

// Fetches up to n bytes at `base` (the read window being empty) into dest;
// returns how many, 0 at the end of the file or when the system refuses.
std::size_t fetch(Unit& unit, unsigned char* dest, std::size_t n) {
    if (unit.seekable) advise_sequential(unit);
    for (;;) {
        ssize_t got = unit.seekable ? system_calls().pread(unit.fd, dest, n, unit.base)
                                    : system_calls().read(unit.fd, dest, n);
        // A read interrupted by a request to stop (a pipe that gives
        // nothing, say) ends the run; any other interrupted read goes on.
        if (got < 0 && errno == EINTR) {
            if (stop_flag == 0) continue;
            act_on_stop_request();
            errno = EINTR;
        }
        if (got < 0) {
            unit.read_error = true;
            unit.read_errno = errno;
        }
        if (got <= 0) return 0;
        unit.fetched += got;
        return static_cast<std::size_t>(got);
    }
}

// Bytes of the file after `from`, as far as its size is known: the size is
// asked for again only when a record seems to run past it, so a search
// makes no system call for the data records it passes over.
std::uint64_t room_after(const Unit& unit, off_t from) {
    return unit.known_size > from ? static_cast<std::uint64_t>(unit.known_size - from) : 0;
}

}  // namespace

int open_file(const char* path, int flags, mode_t mode) {
    for (;;) {
        const int fd = system_calls().open(path, flags, mode);
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

int close_file(Unit& unit) { return system_calls().close(unit.fd); }

int truncate_file(int fd, off_t length) {
    for (;;) {
        const int done = system_calls().ftruncate(fd, length);
        if (done == 0 || errno != EINTR) return done;
    }
}

// Refills the read window; returns the number of bytes now available.
std::size_t fill(Unit& unit) {
    if (unit.rpos < unit.rlen) return unit.rlen - unit.rpos;
    unit.base += static_cast<off_t>(unit.rlen);
    unit.rpos = unit.rlen = 0;
    unit.rlen = fetch(unit, unit.buf.get(), unit.positioned ? positioned_window : buffer_size);
    if (unit.rlen > 0) unit.positioned = false;
    return unit.rlen;
}

bool& unwritten_results_kept() {
    static bool kept = false;
    return kept;
}

std::vector<LostOutput>& lost_output() {
    static std::vector<LostOutput> lost;
    return lost;
}

std::string_view file_name(const Unit& unit) {
    return unit.owned ? std::string_view(unit.name) : std::string_view("standard output");
}

std::array<Unit, max_unit + 1>& units() {
    static std::array<Unit, max_unit + 1> table;
    return table;
}

Unit* unit_at(std::int64_t u) {
    if (u < 1 || u > max_unit) return nullptr;
    Unit& unit = units()[static_cast<std::size_t>(u)];
    if (unit.fd < 0 && u == 6) {
        unit.fd = STDOUT_FILENO;
        unit.owned = false;
        unit.seekable = false;
        unit.form = Form::text;
        unit.buf = std::make_unique<unsigned char[]>(buffer_size);
    }
    return unit.fd >= 0 ? &unit : nullptr;
}

off_t logical_position(const Unit& unit) {
    switch (unit.mode) {
        case Mode::reading: return unit.base + static_cast<off_t>(unit.rpos);
        case Mode::writing: return unit.base + static_cast<off_t>(unit.wlen);
        case Mode::idle: break;
    }
    return unit.base;
}

// Writes the pending bytes. A failure is remembered until it is reported.
bool flush_writes(Unit& unit) {
    if (unit.mode != Mode::writing || unit.wlen == 0) return unit.write_errno == 0;
    int err = 0;
    std::size_t written = 0;
    if (!write_all(unit.fd, unit.buf.get(), unit.wlen, err, written) && unit.write_errno == 0) {
        unit.write_errno = err;
        unit.failed_at = unit.base + static_cast<off_t>(written);
    }
    unit.base += static_cast<off_t>(unit.wlen);
    // Appended output went to the file's end, wherever other writers left it.
    if (unit.append && unit.seekable) unit.base = system_calls().lseek(unit.fd, 0, SEEK_CUR);
    unit.wlen = 0;
    return unit.write_errno == 0;
}

// Ends the file at `end` when it is longer: nothing is cut (and nothing
// written back by the system) when there is nothing to cut.
bool cut_after(Unit& unit, off_t end) {
    if (!unit.seekable || unit.append || unit.read_only != 0) return true;
    struct stat st {};
    if (system_calls().fstat(unit.fd, &st) != 0 ||
        (st.st_size > end && truncate_file(unit.fd, end) != 0)) {
        if (unit.write_errno == 0) unit.write_errno = errno;
        return false;
    }
    return true;
}

// The end of a unit's connection: pending output written, and a result
// left holding exactly what was written to it (nothing when nothing was,
// unless the run is failing).
bool finish(Unit& unit) {
    bool ok = settle(unit);
    if (unit.result && !unit.written && !unwritten_results_kept()) ok = cut_after(unit, 0) && ok;
    return ok;
}

// Leaves the unit idle at its logical position. Where writing stops,
// nothing of an earlier, longer file is left after what was written.
bool settle(Unit& unit) {
    bool ok = true;
    if (unit.mode == Mode::writing) {
        ok = flush_writes(unit);
        ok = cut_after(unit, unit.base) && ok;
    }
    if (unit.mode == Mode::reading) {
        unit.base = logical_position(unit);
        if (unit.seekable) system_calls().lseek(unit.fd, unit.base, SEEK_SET);
    }
    unit.mode = Mode::idle;
    unit.rpos = unit.rlen = 0;
    unit.known_size = -1;
    return ok;
}

// The outcome of a read operation: an end of file met because the system
// refused a read is a failure.
ReadStatus outcome(Unit& unit, ReadStatus st) {
    if (unit.read_error && st == ReadStatus::end_of_file) st = ReadStatus::failure;
    if (st != ReadStatus::failure) {
        unit.failure = ReadFailure{};
    } else if (unit.read_error) {
        unit.failure.fault = ReadFault::system_error;
        unit.failure.at = logical_position(unit);
        unit.failure.err = unit.read_errno;
    }
    unit.read_error = false;
    unit.read_errno = 0;
    return unit.last = st;
}

ReadStatus framing_fault(Unit& unit, ReadFault fault, off_t record, std::int64_t count) {
    unit.failure = ReadFailure{fault, record, logical_position(unit), 0, count};
    return ReadStatus::failure;
}

ReadStatus refused(Unit& unit, int err) {
    const off_t at = logical_position(unit);
    unit.failure = ReadFailure{ReadFault::system_error, at, at, err};
    return unit.last = ReadStatus::failure;
}

bool start_reading(Unit& unit) {
    if (unit.unrewound) return false;
    if (unit.mode == Mode::reading) return true;
    bool ok = settle(unit);
    unit.mode = Mode::reading;
    return ok;
}

// Writing starts at the logical position (an appending unit writes at the
// file's end); what follows it in the file is cut when writing stops.
bool start_writing(Unit& unit) {
    if (unit.mode == Mode::writing) return true;
    settle(unit);
    if (unit.pipe && !open_pipe_for_writing(unit) && unit.write_errno == 0)
        unit.write_errno = errno;
    // Refused with the reason the file could not be opened for writing.
    if (unit.read_only != 0 && unit.write_errno == 0) unit.write_errno = unit.read_only;
    if (unit.seekable && unit.read_only == 0 && !unit.append)
        system_calls().lseek(unit.fd, unit.base, SEEK_SET);
    unit.mode = Mode::writing;
    unit.written = true;
    return unit.write_errno == 0;
}

// Copies up to n bytes from the file; returns how many were copied.
std::size_t read_bytes(Unit& unit, unsigned char* dest, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        if (unit.rpos == unit.rlen && n - done >= direct_read) {
            unit.base += static_cast<off_t>(unit.rlen);
            unit.rpos = unit.rlen = 0;
            const std::size_t got = fetch(unit, dest + done, n - done);
            if (got == 0) break;
            unit.base += static_cast<off_t>(got);
            unit.positioned = true;
            done += got;
            continue;
        }
        std::size_t avail = fill(unit);
        if (avail == 0) break;
        std::size_t take = std::min(avail, n - done);
        std::memcpy(dest + done, unit.buf.get() + unit.rpos, take);
        unit.rpos += take;
        done += take;
    }
    return done;
}

// Moves the read position forward by n bytes, seeking past what is not
// buffered. Returns false when the file ends first.
bool pass_bytes(Unit& unit, std::uint64_t n) {
    std::size_t avail = unit.rlen - unit.rpos;
    if (n <= avail) {
        unit.rpos += static_cast<std::size_t>(n);
        return true;
    }
    if (!unit.seekable) {
        unsigned char scratch[4096];
        while (n > 0) {
            std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, sizeof scratch));
            if (read_bytes(unit, scratch, take) != take) return false;
            n -= take;
        }
        return true;
    }
    const off_t target_from = logical_position(unit);
    if (n > room_after(unit, target_from)) {
        struct stat st {};
        if (system_calls().fstat(unit.fd, &st) != 0) {
            unit.read_error = true;
            unit.read_errno = errno;
            return false;
        }
        unit.known_size = st.st_size;
        if (n > room_after(unit, target_from)) {
            unit.base = st.st_size;
            unit.rpos = unit.rlen = 0;
            return false;
        }
    }
    unit.base = target_from + static_cast<off_t>(n);
    unit.rpos = unit.rlen = 0;
    unit.positioned = true;
    return true;
}

bool make_room(Unit& unit, std::size_t n) {
    if (buffer_size - unit.wlen < n && !flush_writes(unit)) return false;
    return unit.write_errno == 0;
}

bool append_bytes(Unit& unit, const unsigned char* data, std::size_t n) {
    while (n > 0) {
        if (unit.wlen == buffer_size && !flush_writes(unit)) return false;
        std::size_t take = std::min(n, buffer_size - unit.wlen);
        std::memcpy(unit.buf.get() + unit.wlen, data, take);
        unit.wlen += take;
        data += take;
        n -= take;
    }
    return unit.write_errno == 0;
}

}  // namespace io::detail
