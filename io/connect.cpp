// Connecting units to files: the file opened as a unit needs it (read-write,
// created, appended to, a pipe read, a result replaced rather than
// followed through a symbolic link), one file never held by two units, and
// the unit's identity against standard output.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "io/unit.h"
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

}  // namespace io
