// The unit table's operations on connected units: positioning them, text
// lines, and flushing and closing every unit at the end of a run. Connecting
// them is io/connect.cpp; the buffered state behind them is
// io/unit_buffer.h; records are io/record_framing.cpp.
#include "io/unit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "io/unit_buffer.h"

namespace io {

using namespace detail;

// Empties the unit's slot, closing the descriptor if the unit owns it; an unconnected unit counts
// as success. An error from writing is kept over one from the close, which is tried in either
// case. A failure is both returned and put in lost_output, so that flush_all still reports it if
// the caller ignores the result.
bool disconnect(std::int64_t u) {
    Unit* unit = unit_at(u);
    if (!unit) return true;
    finish(*unit);
    int err = unit->write_errno;
    // A file that was only read loses nothing when its close fails.
    if (unit->owned && close_file(*unit) != 0 && err == 0 && unit->written) err = errno;
    if (err != 0) lost_output().push_back({std::string(file_name(*unit)), err});
    *unit = Unit{};
    return err == 0;
}

bool rewind(std::int64_t u) {
    Unit* unit = unit_at(u);
    if (!unit) return true;
    // What a pipe has given is gone: it cannot be read from its start again,
    // and reading it further would start the file somewhere inside.
    if (!unit->seekable && logical_position(*unit) != 0) unit->unrewound = true;
    // The flag is not cleared here, so a pipe rewound too late also fails at a later rewind,
    // though base is then 0.
    bool ok = settle(*unit) && !unit->unrewound;
    unit->base = 0;
    unit->positioned = true;
    // The lseek stands left of ok so that it runs even after a failed settle.
    if (unit->seekable) ok = (system_calls().lseek(unit->fd, 0, SEEK_SET) == 0) && ok;
    unit->last = ReadStatus::ok;
    unit->failure = ReadFailure{};
    return ok;
}

bool seek(std::int64_t u, std::int64_t offset) {
    Unit* unit = unit_at(u);
    if (!unit || !unit->seekable || offset < 0 || unit->unrewound) return false;
    unit->last = ReadStatus::ok;
    unit->failure = ReadFailure{};
    if (unit->mode == Mode::reading) {
        // Reads are positioned (pread): no system call moves to the
        // offset, and one that the read window holds is read from it.
        const off_t at = static_cast<off_t>(offset);
        // The end of the window counts as inside: with base 4096 and rlen 1000, offset 4500 gives
        // rpos 404, and 5096 gives rpos 1000 with nothing left unread. Offset 5097 drops the
        // window and starts an empty one there.
        if (at >= unit->base && at <= unit->base + static_cast<off_t>(unit->rlen)) {
            unit->rpos = static_cast<std::size_t>(at - unit->base);
        } else {
            unit->base = at;
            unit->rpos = unit->rlen = 0;
            unit->positioned = true;
        }
        return true;
    }
    bool ok = settle(*unit);
    unit->base = static_cast<off_t>(offset);
    unit->positioned = true;
    ok = system_calls().lseek(unit->fd, unit->base, SEEK_SET) == unit->base && ok;
    unit->last = ReadStatus::ok;
    unit->failure = ReadFailure{};
    return ok;
}

bool end_file(std::int64_t u) {
    Unit* unit = unit_at(u);
    if (!unit) return true;
    bool ok = settle(*unit);
    // base is read after settle has run, and the cut is tried even when settle failed.
    return cut_after(*unit, unit->base) && ok;
}

ReadStatus read_line(std::int64_t u, std::string& line) {
    act_on_stop_request();
    line.clear();
    Unit* unit = unit_at(u);
    if (!unit) return ReadStatus::end_of_file;
    if (!start_reading(*unit)) return refused(*unit, ESPIPE);
    bool any = false;
    std::size_t scanned = 0;
    const off_t start = logical_position(*unit);
    for (;;) {
        std::size_t avail = fill(*unit);
        if (avail == 0) break;
        const unsigned char* begin = unit->buf.get() + unit->rpos;
        const void* nl = std::memchr(begin, '\n', avail);
        std::size_t take =
            nl ? static_cast<std::size_t>(static_cast<const unsigned char*>(nl) - begin) : avail;
        // Characters past max_line_length are dropped but still consumed, so that the next read
        // does not start in the middle of this line. The length becomes a failure only through
        // scanned, which counts the dropped ones too.
        const std::size_t kept = std::min(take, max_line_length - line.size());
        line.append(reinterpret_cast<const char*>(begin), kept);
        any = true;
        unit->rpos += take;
        scanned += take;
        // Tested before the newline is acted on, so a line over the limit fails even when its end
        // was found.
        if (scanned > max_line_bytes)
            return outcome(*unit, framing_fault(*unit, ReadFault::line_too_long, start));
        if (nl) {
            unit->rpos += 1;
            return outcome(*unit, ReadStatus::ok);
        }
    }
    // A last line without a newline is still a line; end_of_file means that nothing at all was
    // read.
    return outcome(*unit, any ? ReadStatus::ok : ReadStatus::end_of_file);
}

bool write_line(std::int64_t u, std::string_view line) {
    act_on_stop_request();
    Unit* unit = unit_at(u);
    if (!unit || !start_writing(*unit)) return false;
    const unsigned char nl = '\n';
    bool ok = append_bytes(*unit, reinterpret_cast<const unsigned char*>(line.data()), line.size());
    return append_bytes(*unit, &nl, 1) && ok;
}

// Fills closed descriptors 0 to 2 with /dev/null, since a file opened later would otherwise get
// such a number and receive what is meant for the standard stream. Going upwards keeps the lowest
// free number equal to fd.
void hold_standard_streams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number is the closed one.
        const int held = ::open("/dev/null", O_RDONLY);
        if (held >= 0 && held != fd) ::close(held);
    }
}

bool flush(std::int64_t u) {
    Unit* unit = unit_at(u);
    return unit ? flush_writes(*unit) : true;
}

ReadStatus last_read_status(std::int64_t u) {
    Unit* unit = unit_at(u);
    return unit ? unit->last : ReadStatus::end_of_file;
}

ReadFailure last_read_failure(std::int64_t u) {
    Unit* unit = unit_at(u);
    return unit ? unit->failure : ReadFailure{};
}

void note_failure(std::int64_t u) {
    if (Unit* unit = unit_at(u)) unit->last = ReadStatus::failure;
}

std::int64_t bytes_read(std::int64_t u) {
    Unit* unit = unit_at(u);
    return unit ? unit->fetched : 0;
}

std::int64_t position(std::int64_t u) {
    Unit* unit = unit_at(u);
    return unit ? static_cast<std::int64_t>(logical_position(*unit)) : 0;
}

namespace {
void report_failure(const Unit& unit, int err, void (*report)(std::string_view, std::string_view)) {
    if (report) report(file_name(unit), std::strerror(err));
}
}  // namespace

bool flush_all(void (*report)(std::string_view, std::string_view), std::int64_t except) {
    bool ok = lost_output().empty();
    for (const LostOutput& lost : lost_output())
        if (report) report(lost.file, std::strerror(lost.err));
    // Cleared so that a later call does not report them again; write_errno below is zeroed for the
    // same reason.
    lost_output().clear();
    for (std::int64_t u = 1; u <= max_unit; ++u) {
        Unit& unit = units()[static_cast<std::size_t>(u)];
        if (unit.fd < 0 || u == except) continue;
        flush_writes(unit);
        // Also catches an error left by an earlier write, so the result of flush_writes is not
        // needed.
        if (unit.write_errno != 0) {
            report_failure(unit, unit.write_errno, report);
            unit.write_errno = 0;
            ok = false;
        }
    }
    return ok;
}

bool close_all(void (*report)(std::string_view, std::string_view)) {
    // finish runs first so that flush_all can report the errors it leaves in write_errno.
    for (Unit& unit : units())
        if (unit.fd >= 0) finish(unit);
    bool ok = flush_all(report);
    for (std::int64_t u = 1; u <= max_unit; ++u) {
        Unit& unit = units()[static_cast<std::size_t>(u)];
        if (unit.fd < 0) continue;
        // Write errors have been reported by now, so only a failed close of a written file is news
        // here.
        if (unit.owned && close_file(unit) != 0 && unit.written) {
            report_failure(unit, errno, report);
            ok = false;
        }
        unit = Unit{};
    }
    return ok;
}

}  // namespace io
