// The unit table's operations: connecting units to files, positioning
// them, text lines, and flushing and closing every unit at the end of a run.
// The buffered state behind them is io/unit_buffer.h; records are
// io/record_framing.cpp.
#include "io/unit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "io/unit_buffer.h"

namespace io {

using namespace detail;

namespace {

// True when a unit holds the file `st` describes: writing through one unit
// would change what another reads.
bool connected_elsewhere(const struct stat& st) {
    for (const Unit& unit : units()) {
        struct stat other {};
        if (unit.fd >= 0 && unit.owned && system_calls().fstat(unit.fd, &other) == 0 &&
            other.st_dev == st.st_dev && other.st_ino == st.st_ino)
            return true;
    }
    return false;
}

}  // namespace

namespace {

// Opens the file for a unit: read-write, created when missing (unless
// `create` is false), appending when `append`; a pipe for reading only.
// With `own`, a symbolic link in the file's place is not followed but
// replaced by a new file. A file that refuses a read-write open for any
// reason (no permission, a read-only file system, an immutable or
// append-only file) is opened for reading only, the reason kept in
// `read_only`. Returns the descriptor, or -1 with errno set.
int open_for_unit(const std::string& name, bool pipe, bool create, bool append, bool own,
                  int& read_only) {
    read_only = 0;
    if (pipe) {
        const int fd = open_file(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return fd;
    }
    const int flags = O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0) | (append ? O_APPEND : 0) |
                      (own ? O_NOFOLLOW : 0);
    int fd = open_file(name.c_str(), flags, 0666);
    if (fd < 0 && own && errno == ELOOP) {
        if (system_calls().unlink(name.c_str()) != 0) return -1;
        fd = open_file(name.c_str(), flags | O_CREAT | O_EXCL, 0666);
    }
    if (fd >= 0 || own) return fd;
    const int err = errno;
    fd = open_file(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        errno = err;
        return -1;
    }
    read_only = err;
    return fd;
}

int connect_unit(std::int64_t u, std::string_view path_name, Form form, Position pos, bool create,
                 bool own) {
    if (u < 1 || u > max_unit) return EBADF;
    if (connected(u)) disconnect(u);
    std::string name(path_name);
    // A pipe (a named one, or one a shell passes as /dev/fd/N) is opened for
    // reading only: as one of its writers the unit would wait for itself at
    // the end of the data. Writing opens its write side when it starts.
    struct stat named {};
    const bool existed = system_calls().stat(name.c_str(), &named) == 0;
    const bool pipe = !own && existed && S_ISFIFO(named.st_mode);
    const bool append = pos == Position::end;
    int read_only = 0;
    const int fd = open_for_unit(name, pipe, create, append, own, read_only);
    if (fd < 0) return errno;
    struct stat st {};
    if (system_calls().fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        system_calls().close(fd);
        return err;
    }
    if (S_ISREG(st.st_mode) && connected_elsewhere(st)) {
        system_calls().close(fd);
        return already_connected;
    }
    Unit& unit = units()[static_cast<std::size_t>(u)];
    unit = Unit{};
    unit.fd = fd;
    unit.owned = true;
    unit.seekable = S_ISREG(st.st_mode) && system_calls().lseek(fd, 0, SEEK_CUR) >= 0;
    unit.form = form;
    unit.read_only = read_only;
    unit.pipe = pipe;
    unit.created = !existed;
    unit.append = append && !pipe;
    unit.name = std::move(name);
    unit.buf = std::make_unique<unsigned char[]>(buffer_size);
    unit.base = (append && unit.seekable) ? system_calls().lseek(fd, 0, SEEK_END) : 0;
    return 0;
}

// The identity of a file for the comparison with standard output; false
// for a device that keeps nothing of what is written to it (/dev/null),
// which two writers cannot damage.
bool comparable(int fd, const struct stat& st) { return !S_ISCHR(st.st_mode) || ::isatty(fd); }

bool same_as_standard_output(const struct stat& st) {
    struct stat out {};
    return system_calls().fstat(STDOUT_FILENO, &out) == 0 && out.st_dev == st.st_dev &&
           out.st_ino == st.st_ino && comparable(STDOUT_FILENO, out);
}

}  // namespace

int connect(std::int64_t u, std::string_view path_name, Form form, Position pos, bool create) {
    return connect_unit(u, path_name, form, pos, create, false);
}

int connect_own(std::int64_t u, std::string_view path_name, Form form) {
    return connect_unit(u, path_name, form, Position::start, true, true);
}

void hold_as_result(std::int64_t u) {
    if (Unit* unit = unit_at(u)) unit->result = true;
}

void keep_unwritten_results(bool keep) { unwritten_results_kept() = keep; }

bool is_standard_output(std::int64_t u) {
    const Unit* unit = unit_at(u);
    struct stat st {};
    return unit && unit->owned && system_calls().fstat(unit->fd, &st) == 0 &&
           same_as_standard_output(st);
}

bool names_standard_output(std::string_view path_name) {
    struct stat st {};
    return system_calls().stat(std::string(path_name).c_str(), &st) == 0 &&
           same_as_standard_output(st);
}

bool connected(std::int64_t u) { return unit_at(u) != nullptr; }

bool created(std::int64_t u) {
    Unit* unit = unit_at(u);
    return unit && unit->created;
}

std::string_view path(std::int64_t u) {
    Unit* unit = unit_at(u);
    return unit ? std::string_view(unit->name) : std::string_view();
}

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
    bool ok = settle(*unit) && !unit->unrewound;
    unit->base = 0;
    unit->positioned = true;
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
        const std::size_t kept = std::min(take, max_line_length - line.size());
        line.append(reinterpret_cast<const char*>(begin), kept);
        any = true;
        unit->rpos += take;
        scanned += take;
        if (scanned > max_line_bytes)
            return outcome(*unit, framing_fault(*unit, ReadFault::line_too_long, start));
        if (nl) {
            unit->rpos += 1;
            return outcome(*unit, ReadStatus::ok);
        }
    }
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
    lost_output().clear();
    for (std::int64_t u = 1; u <= max_unit; ++u) {
        Unit& unit = units()[static_cast<std::size_t>(u)];
        if (unit.fd < 0 || u == except) continue;
        flush_writes(unit);
        if (unit.write_errno != 0) {
            report_failure(unit, unit.write_errno, report);
            unit.write_errno = 0;
            ok = false;
        }
    }
    return ok;
}

bool close_all(void (*report)(std::string_view, std::string_view)) {
    for (Unit& unit : units())
        if (unit.fd >= 0) finish(unit);
    bool ok = flush_all(report);
    for (std::int64_t u = 1; u <= max_unit; ++u) {
        Unit& unit = units()[static_cast<std::size_t>(u)];
        if (unit.fd < 0) continue;
        if (unit.owned && close_file(unit) != 0 && unit.written) {
            report_failure(unit, errno, report);
            ok = false;
        }
        unit = Unit{};
    }
    return ok;
}

}  // namespace io
