// The unit table: one buffered POSIX file descriptor per unit number.
//
// A unit is in one of three modes. Reading: `buf[rpos, rlen)` holds bytes of
// the file that follow the logical position, and the next byte to fetch is
// at `base + rlen`; a file that can be positioned is read there with pread,
// so passing over a record moves `base` and makes no system call, and the
// descriptor's own offset is set again when reading stops. Writing:
// `buf[0, wlen)` holds bytes not yet written, which belong at `base`. Idle:
// nothing is buffered and the logical position is `base`. Switching
// between reading and writing goes through idle.
#include "io/unit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace io {
namespace {

constexpr std::size_t buffer_size = 64 * 1024;
// The first fill after the position was set (connect, rewind, a seek past a
// record) reads only this much: a search reads one label record and the
// next count there and seeks again, so a whole window would be wasted.
constexpr std::size_t positioned_window = 128;
// A read of at least this much that the window does not hold goes straight
// into the caller's words: a data record is fetched once, and nothing after
// it that a search would pass over. The next fill is a window again.
constexpr std::size_t direct_read = 8 * 1024;

enum class Mode { idle, reading, writing };

struct Unit {
    int fd = -1;
    bool owned = false;  // false for standard output, which is never closed
    bool seekable = false;
    Form form = Form::text;
    std::string name;
    std::unique_ptr<unsigned char[]> buf;
    Mode mode = Mode::idle;
    off_t base = 0;
    std::size_t rpos = 0, rlen = 0, wlen = 0;
    int write_errno = 0;  // first failed write since the last flush report
    int read_only = 0;    // why the file is connected for reading only, or 0
    bool pipe = false;    // a pipe held by its read side until writing starts
    bool unrewound = false;  // a rewind could not go back (a pipe that gave data)
    ReadStatus last = ReadStatus::ok;
    std::int64_t fetched = 0;
    bool read_error = false;  // the system refused a read in this operation
    bool positioned = true;   // the next fill reads positioned_window bytes
    off_t known_size = -1;    // the file's size while reading, -1 until asked
};

// Output lost by a unit that has since been closed, kept until a flush of
// all units reports it: a closed unit must not take its failure with it.
struct LostOutput {
    std::string file;
    int err;
};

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

bool write_all(int fd, const unsigned char* data, std::size_t n, int& err) {
    while (n > 0) {
        ssize_t done = ::write(fd, data, n);
        if (done < 0) {
            if (errno == EINTR) continue;
            err = errno;
            return false;
        }
        data += done;
        n -= static_cast<std::size_t>(done);
    }
    return true;
}

// Writes the pending bytes. A failure is remembered until it is reported.
bool flush_writes(Unit& unit) {
    if (unit.mode != Mode::writing || unit.wlen == 0) return unit.write_errno == 0;
    int err = 0;
    if (!write_all(unit.fd, unit.buf.get(), unit.wlen, err) && unit.write_errno == 0)
        unit.write_errno = err;
    unit.base += static_cast<off_t>(unit.wlen);
    unit.wlen = 0;
    return unit.write_errno == 0;
}

// Leaves the unit idle at its logical position.
bool settle(Unit& unit) {
    bool ok = true;
    if (unit.mode == Mode::writing) ok = flush_writes(unit);
    if (unit.mode == Mode::reading) {
        unit.base = logical_position(unit);
        if (unit.seekable) ::lseek(unit.fd, unit.base, SEEK_SET);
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
    unit.read_error = false;
    return unit.last = st;
}

// Opens the write side of a pipe connected for reading; a pipe without a
// reader fails at once (ENXIO) instead of waiting for one.
bool open_pipe_for_writing(Unit& unit) {
    const int wfd = ::open(unit.name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (wfd < 0) return false;
    ::fcntl(wfd, F_SETFL, ::fcntl(wfd, F_GETFL) & ~O_NONBLOCK);
    ::dup2(wfd, unit.fd);
    ::close(wfd);
    unit.pipe = false;
    return true;
}

bool start_reading(Unit& unit) {
    if (unit.unrewound) return false;
    if (unit.mode == Mode::reading) return true;
    bool ok = settle(unit);
    unit.mode = Mode::reading;
    return ok;
}

// The first write at a position makes it the end of the file.
bool start_writing(Unit& unit) {
    if (unit.mode == Mode::writing) return true;
    settle(unit);
    if (unit.pipe && !open_pipe_for_writing(unit) && unit.write_errno == 0) unit.write_errno = errno;
    // Refused with the reason the file could not be opened for writing.
    if (unit.read_only != 0 && unit.write_errno == 0) unit.write_errno = unit.read_only;
    if (unit.seekable && unit.read_only == 0) {
        if (::ftruncate(unit.fd, unit.base) != 0 && unit.write_errno == 0)
            unit.write_errno = errno;
        ::lseek(unit.fd, unit.base, SEEK_SET);
    }
    unit.mode = Mode::writing;
    return unit.write_errno == 0;
}

// Fetches up to n bytes at `base` (the read window being empty) into dest;
// returns how many, 0 at the end of the file or when the system refuses.
std::size_t fetch(Unit& unit, unsigned char* dest, std::size_t n) {
    for (;;) {
        ssize_t got = unit.seekable ? ::pread(unit.fd, dest, n, unit.base)
                                    : ::read(unit.fd, dest, n);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) unit.read_error = true;
        if (got <= 0) return 0;
        unit.fetched += got;
        return static_cast<std::size_t>(got);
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

// Bytes of the file after `from`, as far as its size is known: the size is
// asked for again only when a record seems to run past it, so a search
// makes no system call for the data records it passes over.
std::uint64_t room_after(const Unit& unit, off_t from) {
    return unit.known_size > from ? static_cast<std::uint64_t>(unit.known_size - from) : 0;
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
        if (::fstat(unit.fd, &st) != 0) return false;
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

// Reads a 4-byte big-endian count. end_of_file only when no byte is left.
ReadStatus read_count(Unit& unit, std::uint32_t& count) {
    unsigned char b[4];
    const unsigned char* p = b;
    if (unit.rlen - unit.rpos >= 4) {
        // Most counts lie in the read window: taken from it in place.
        p = unit.buf.get() + unit.rpos;
        unit.rpos += 4;
    } else {
        std::size_t got = read_bytes(unit, b, 4);
        if (got == 0) return ReadStatus::end_of_file;
        if (got < 4) return ReadStatus::failure;
    }
    count = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
            (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
    return ReadStatus::ok;
}

ReadStatus finish_record(Unit& unit, std::uint32_t leading) {
    std::uint32_t trailing = 0;
    if (read_count(unit, trailing) != ReadStatus::ok || trailing != leading)
        return ReadStatus::failure;
    return ReadStatus::ok;
}

std::int64_t from_big_endian(const unsigned char* p, int width) {
    std::uint64_t v = 0;
    for (int i = 0; i < width; ++i) v = (v << 8) | p[i];
    return static_cast<std::int64_t>(v);
}

void to_big_endian(std::int64_t word, unsigned char* p, int width) {
    auto v = static_cast<std::uint64_t>(word);
    for (int i = width - 1; i >= 0; --i) {
        p[i] = static_cast<unsigned char>(v & 0xFF);
        v >>= 8;
    }
}

void put_count(unsigned char* p, std::uint32_t n) { to_big_endian(n, p, 4); }

// An 8-byte word between big-endian file order and host order (its own
// inverse).
std::int64_t host_order(std::int64_t word) {
    if constexpr (std::endian::native == std::endian::little)
        return static_cast<std::int64_t>(__builtin_bswap64(static_cast<std::uint64_t>(word)));
    return word;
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

bool valid_width(int width) { return width == 8 || width == 4; }

ReadStatus record_read(Unit& unit, std::span<std::int64_t> words, int width) {
    std::uint32_t count = 0;
    ReadStatus st = read_count(unit, count);
    if (st != ReadStatus::ok) return st;
    const std::uint64_t wanted =
        static_cast<std::uint64_t>(words.size()) * static_cast<std::uint64_t>(width);
    if (wanted > count) {
        // Too short for the caller: passed over whole, so that the unit
        // stays at a record boundary.
        if (pass_bytes(unit, count)) finish_record(unit, count);
        return ReadStatus::failure;
    }
    if (width == 8) {
        // Straight into the caller's words, then into host order in place.
        const std::size_t bytes = words.size() * 8;
        if (read_bytes(unit, reinterpret_cast<unsigned char*>(words.data()), bytes) != bytes)
            return ReadStatus::failure;
        for (std::int64_t& word : words) word = host_order(word);
    } else {
        unsigned char chunk[4 * 1024];
        const std::size_t per_chunk = sizeof chunk / 4;
        for (std::size_t i = 0; i < words.size(); i += per_chunk) {
            std::size_t n = std::min(per_chunk, words.size() - i);
            if (read_bytes(unit, chunk, n * 4) != n * 4) return ReadStatus::failure;
            for (std::size_t k = 0; k < n; ++k) words[i + k] = from_big_endian(chunk + k * 4, 4);
        }
    }
    if (!pass_bytes(unit, count - wanted)) return ReadStatus::failure;
    return finish_record(unit, count);
}

// True when a unit holds the file `st` describes: writing through one unit
// would change what another reads.
bool connected_elsewhere(const struct stat& st) {
    for (const Unit& unit : units()) {
        struct stat other {};
        if (unit.fd >= 0 && unit.owned && ::fstat(unit.fd, &other) == 0 &&
            other.st_dev == st.st_dev && other.st_ino == st.st_ino)
            return true;
    }
    return false;
}

}  // namespace

int connect(std::int64_t u, std::string_view path_name, Form form, Position pos, bool create) {
    if (u < 1 || u > max_unit) return EBADF;
    if (connected(u)) disconnect(u);
    std::string name(path_name);
    // A pipe (a named one, or one a shell passes as /dev/fd/N) is opened for
    // reading only: as one of its writers the unit would wait for itself at
    // the end of the data. Writing opens its write side when it starts.
    struct stat named {};
    const bool pipe = ::stat(name.c_str(), &named) == 0 && S_ISFIFO(named.st_mode);
    int flags = pipe ? O_RDONLY | O_NONBLOCK | O_CLOEXEC : O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0);
    int fd = ::open(name.c_str(), flags, 0666);
    if (pipe && fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    int read_only = 0;
    if (fd < 0) {
        int err = errno;
        // A file that may only be read is still connected, for reading.
        if (err == EACCES || err == EROFS) fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return err;
        read_only = err;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return err;
    }
    if (S_ISREG(st.st_mode) && connected_elsewhere(st)) {
        ::close(fd);
        return already_connected;
    }
    Unit& unit = units()[static_cast<std::size_t>(u)];
    unit = Unit{};
    unit.fd = fd;
    unit.owned = true;
    unit.seekable = S_ISREG(st.st_mode) && ::lseek(fd, 0, SEEK_CUR) >= 0;
    unit.form = form;
    unit.read_only = read_only;
    unit.pipe = pipe;
    unit.name = std::move(name);
    unit.buf = std::make_unique<unsigned char[]>(buffer_size);
    unit.base = (pos == Position::end && unit.seekable) ? ::lseek(fd, 0, SEEK_END) : 0;
    return 0;
}

bool connected(std::int64_t u) { return unit_at(u) != nullptr; }

std::string_view path(std::int64_t u) {
    Unit* unit = unit_at(u);
    return unit ? std::string_view(unit->name) : std::string_view();
}

bool disconnect(std::int64_t u) {
    Unit* unit = unit_at(u);
    if (!unit) return true;
    settle(*unit);
    int err = unit->write_errno;
    if (unit->owned && ::close(unit->fd) != 0 && err == 0) err = errno;
    if (err != 0) lost_output().push_back({std::string(file_name(*unit)), err});
    *unit = Unit{};
    return err == 0;
}

bool rewind(std::int64_t u) {
    Unit* unit = unit_at(u);
    if (!unit) return true;
    // What a pipe has given is gone: it cannot be read from its start again,
    // and reading it further would start the file somewhere inside.
    if (!unit->seekable && logical_position(*unit) != 0)
        unit->unrewound = true;
    bool ok = settle(*unit) && !unit->unrewound;
    unit->base = 0;
    unit->positioned = true;
    if (unit->seekable) ok = (::lseek(unit->fd, 0, SEEK_SET) == 0) && ok;
    unit->last = ReadStatus::ok;
    return ok;
}

bool end_file(std::int64_t u) {
    Unit* unit = unit_at(u);
    if (!unit) return true;
    bool ok = settle(*unit);
    if (unit->seekable && ::ftruncate(unit->fd, unit->base) != 0) ok = false;
    return ok;
}

ReadStatus read_line(std::int64_t u, std::string& line) {
    line.clear();
    Unit* unit = unit_at(u);
    if (!unit) return ReadStatus::end_of_file;
    if (!start_reading(*unit)) return unit->last = ReadStatus::failure;
    bool any = false;
    for (;;) {
        std::size_t avail = fill(*unit);
        if (avail == 0) break;
        const unsigned char* begin = unit->buf.get() + unit->rpos;
        const void* nl = std::memchr(begin, '\n', avail);
        std::size_t take = nl ? static_cast<std::size_t>(static_cast<const unsigned char*>(nl) - begin)
                              : avail;
        const std::size_t kept = std::min(take, max_line_length - line.size());
        line.append(reinterpret_cast<const char*>(begin), kept);
        any = true;
        unit->rpos += take;
        if (nl) {
            unit->rpos += 1;
            return outcome(*unit, ReadStatus::ok);
        }
    }
    return outcome(*unit, any ? ReadStatus::ok : ReadStatus::end_of_file);
}

bool write_line(std::int64_t u, std::string_view line) {
    Unit* unit = unit_at(u);
    if (!unit || !start_writing(*unit)) return false;
    const unsigned char nl = '\n';
    bool ok = append_bytes(*unit, reinterpret_cast<const unsigned char*>(line.data()), line.size());
    return append_bytes(*unit, &nl, 1) && ok;
}

ReadStatus read_record(std::int64_t u, std::span<std::int64_t> words, int width) {
    Unit* unit = unit_at(u);
    if (!unit) return ReadStatus::end_of_file;
    if (!valid_width(width) || !start_reading(*unit)) return unit->last = ReadStatus::failure;
    return outcome(*unit, record_read(*unit, words, width));
}

ReadStatus skip_record(std::int64_t u) {
    Unit* unit = unit_at(u);
    if (!unit) return ReadStatus::end_of_file;
    if (!start_reading(*unit)) return unit->last = ReadStatus::failure;
    std::uint32_t count = 0;
    ReadStatus st = read_count(*unit, count);
    if (st == ReadStatus::ok)
        st = pass_bytes(*unit, count) ? finish_record(*unit, count) : ReadStatus::failure;
    return outcome(*unit, st);
}

bool write_record(std::int64_t u, std::span<const std::int64_t> words, int width) {
    Unit* unit = unit_at(u);
    if (!unit || !valid_width(width) || !start_writing(*unit)) return false;
    const std::uint64_t bytes =
        static_cast<std::uint64_t>(words.size()) * static_cast<std::uint64_t>(width);
    if (bytes > 0xFFFFFFFFu) return false;
    unsigned char count[4];
    put_count(count, static_cast<std::uint32_t>(bytes));
    bool ok = append_bytes(*unit, count, 4);
    std::int64_t chunk[512];
    const auto bytes_of = [](std::int64_t* w) { return reinterpret_cast<unsigned char*>(w); };
    const std::size_t per_chunk = sizeof chunk / static_cast<std::size_t>(width);
    for (std::size_t i = 0; i < words.size() && ok; i += per_chunk) {
        std::size_t n = std::min(per_chunk, words.size() - i);
        if (width == 8) {
            for (std::size_t k = 0; k < n; ++k) chunk[k] = host_order(words[i + k]);
        } else {
            for (std::size_t k = 0; k < n; ++k)
                to_big_endian(words[i + k], bytes_of(chunk) + k * 4, 4);
        }
        ok = append_bytes(*unit, bytes_of(chunk), n * static_cast<std::size_t>(width));
    }
    return append_bytes(*unit, count, 4) && ok;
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
void report_failure(const Unit& unit, int err,
                    void (*report)(std::string_view, std::string_view)) {
    if (report) report(file_name(unit), std::strerror(err));
}
}  // namespace

bool flush_all(void (*report)(std::string_view, std::string_view)) {
    bool ok = lost_output().empty();
    for (const LostOutput& lost : lost_output())
        if (report) report(lost.file, std::strerror(lost.err));
    lost_output().clear();
    for (std::int64_t u = 1; u <= max_unit; ++u) {
        Unit& unit = units()[static_cast<std::size_t>(u)];
        if (unit.fd < 0) continue;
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
    bool ok = flush_all(report);
    for (std::int64_t u = 1; u <= max_unit; ++u) {
        Unit& unit = units()[static_cast<std::size_t>(u)];
        if (unit.fd < 0) continue;
        if (unit.owned && ::close(unit.fd) != 0) {
            report_failure(unit, errno, report);
            ok = false;
        }
        unit = Unit{};
    }
    return ok;
}

}  // namespace io
