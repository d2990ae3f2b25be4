/*
 * Runs test code or whole programs in a forked child, and builds big-endian records byte by byte.
 * The three run functions differ in what the child does after the fork; they share spawn, which
 * sets up the pipes, feeds the input, gathers output and status through collect, and then searches
 * the error text for sanitizer reports. The callable handed to spawn runs in the child, so
 * whatever it changes in memory is lost to the test, which learns about it from output, exit
 * status and files. The record builders append to a string, and label_record stacks them into one
 * framed label.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace support {

// mkdtemp writes the name it chose over the X's in place, so `pattern` must be a writable string
// and holds the real path afterwards. If it fails, the constructor throws and the destructor does
// not run, so nothing is removed.
TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelmar-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // Every call takes an error code, since a destructor must not throw; what cannot be removed
    // stays behind. The walk grants rights on a directory before the increment descends into it.
    std::error_code ec;
    // Tests may have taken write permission away; give it back to clean up.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    // The walk does not visit the top directory itself, and removing its entries needs write
    // permission there.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

namespace {

// Reads both pipes until they close or the deadline passes.
void collect(int out_fd, int err_fd, pid_t pid, int timeout_seconds, RunResult& r) {
    // The steady clock keeps the limit right when the system's time is changed during a run.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    int open_fds = 2;
    char buf[65536];
    while (open_fds > 0) {
        // Worked out anew in each round, so output that keeps trickling in cannot extend the
        // limit.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) {
            r.timed_out = true;
            ::kill(pid, SIGKILL);
            // What was read so far stays in `r`. The killed child is still waited for below, so
            // `signal` becomes SIGKILL and `exit_status` stays -1.
            break;
        }
        // An interrupted poll is tried again with the time that is left.
        if (::poll(fds, 2, static_cast<int>(left)) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            // A hang-up leads to a read as well: bytes may still be in the pipe, and the pipe
            // counts as closed when read returns 0 or an error.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                // poll passes over negative descriptors, so the other pipe can be drained alone.
                fds[i].fd = -1;
                --open_fds;
            } else {
                (i == 0 ? r.out : r.err).append(buf, static_cast<std::size_t>(n));
            }
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) r.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
}

// A sanitizer's report in a child fails the test that started it, whatever
// the test looks at: AddressSanitizer and LeakSanitizer name themselves,
// UndefinedBehaviorSanitizer writes "runtime error:".
void fail_on_sanitizer_report(const RunResult& r) {
    // One failure is enough, so the search stops at the first marker found. ADD_FAILURE does not
    // throw or end the test; the caller still gets its result.
    for (std::string_view marker : {"Sanitizer:", "runtime error:"}) {
        if (r.err.find(marker) != std::string::npos) {
            ADD_FAILURE() << "a sanitizer reported in a child process:\n" << r.err;
            return;
        }
    }
}

// Forks and runs `child` with its three standard streams on pipes. The parent closes its copies of
// the child's ends, because a pipe reports end of file once no write end is open anywhere.
RunResult spawn(const std::function<void()>& child, std::string_view input, int timeout_seconds) {
    int out[2], err[2], in[2];
    if (::pipe(out) || ::pipe(err) || ::pipe(in)) throw std::runtime_error("pipe failed");
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // The capacity of a program started here is the build's unless the
        // child sets it: the tests do not depend on the shell that runs them.
        ::unsetenv("KELMAR_FIELD_POINTS");
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        // This includes in[1]: a child holding the write end of its own input would never see that
        // input end.
        for (int fd : {out[0], out[1], err[0], err[1], in[0], in[1]}) ::close(fd);
        // The _exit after it keeps a returning child from running on into the parent's test code,
        // and skips exit handlers and stdio buffers inherited from the parent.
        child();
        ::_exit(0);
    }
    ::close(out[1]);
    ::close(err[1]);
    ::close(in[0]);
    // Small inputs only: the pipe holds them without blocking.
    if (!input.empty()) {
        ssize_t ignored = ::write(in[1], input.data(), input.size());
        (void)ignored;
    }
    ::close(in[1]);
    RunResult r;
    collect(out[0], err[0], pid, timeout_seconds, r);
    ::close(out[0]);
    ::close(err[0]);
    fail_on_sanitizer_report(r);
    return r;
}

}  // namespace

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& cwd, std::string_view input, int timeout_seconds,
                      const std::string& argv0) {
    return spawn(
        [&] {
            // The same 127 as exec_program gives when the program cannot be started, so that
            // status may mean either.
            if (::chdir(cwd.c_str()) != 0) ::_exit(127);
            exec_program(program, args, argv0);
        },
        input, timeout_seconds);
}

RunResult run_program_in_env(const std::string& program, const std::vector<std::string>& args,
                             const std::filesystem::path& cwd,
                             const std::vector<std::pair<std::string, std::string>>& env,
                             int timeout_seconds, const std::string& argv0) {
    return spawn(
        [&] {
            if (::chdir(cwd.c_str()) != 0) ::_exit(127);
            // Runs after spawn has cleared KELMAR_FIELD_POINTS, so a value given in `env` takes
            // effect. For a name listed twice the later value wins.
            for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
            exec_program(program, args, argv0);
        },
        "", timeout_seconds);
}

void exec_program(const std::string& program, const std::vector<std::string>& args,
                  const std::string& argv0) {
    // Holds pointers into `name` and `copy`, which must stay unchanged until execv. The copies
    // exist because execv takes non-const characters.
    std::vector<char*> argv;
    std::string name = argv0.empty() ? program : argv0;
    argv.push_back(name.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

RunResult run_in_child(const std::function<void()>& body, const std::filesystem::path& cwd,
                       int timeout_seconds) {
    return spawn(
        [&] {
            if (::chdir(cwd.c_str()) != 0) ::_exit(127);
            // An expectation that fails in here is recorded in the child's memory and does not
            // fail the parent's test; check the returned result instead.
            body();
        },
        "", timeout_seconds);
}

std::string kelmar_binary() { return KELMAR_BINARY; }

// Not recursive; names of subdirectories are included. A directory that cannot be opened throws.
std::set<std::string> files_in(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::filesystem::path& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Highest byte first: 24 becomes 00 00 00 18.
void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::string count(std::uint32_t n) {
    std::string out;
    put_u32(out, n);
    return out;
}

void put_u64(std::string& out, std::uint64_t v) {
    for (int i = 7; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Always appends eight bytes: a longer name is cut to four characters, a shorter one filled with
// blanks, so "T" becomes T and seven blanks.
void put_name(std::string& out, std::string_view name4) {
    std::string n(name4.substr(0, 4));
    n.resize(4, ' ');
    out += n + "    ";
}

// A payload of 3 bytes gives 11 in all: 00 00 00 03, the payload, 00 00 00 03.
std::string framed(std::string_view payload) {
    std::string r;
    put_u32(r, static_cast<std::uint32_t>(payload.size()));
    r += payload;
    put_u32(r, static_cast<std::uint32_t>(payload.size()));
    return r;
}

// Eight words of 8 bytes make a payload of 64, so both counts read 00 00 00 40 and the record
// takes 72 bytes. Negative values go out in two's complement: -1 is eight FF bytes.
std::string label_record(std::string_view kind, std::int64_t nstep, std::string_view name,
                         std::int64_t level, std::int64_t dim1, std::int64_t dim2, std::int64_t aux,
                         std::int64_t npack) {
    std::string p;
    put_name(p, kind);
    put_u64(p, static_cast<std::uint64_t>(nstep));
    put_name(p, name);
    for (std::int64_t v : {level, dim1, dim2, aux, npack})
        put_u64(p, static_cast<std::uint64_t>(v));
    return framed(p);
}

}  // namespace support
