// Helpers shared by the tests: fresh temporary directories, child processes
// with captured output, and byte-level fixtures of dataset files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace support {

// A fresh directory under the system's temporary directory, removed at the
// end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

struct RunResult {
    int exit_status = -1;  // the exit status, or -1 when ended by a signal
    int signal = 0;        // the signal that ended it, or 0
    bool timed_out = false;
    std::string out;  // standard output
    std::string err;  // standard error
};

// Both runners below fail the calling test when a sanitizer reported in the
// child (its standard error), whatever else the test looks at.
//
// Runs the program with the arguments (argv[0] is `program`) in `cwd`, with
// `input` on its standard input, killing it after `timeout_seconds`.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& cwd, std::string_view input = "",
                      int timeout_seconds = 30, const std::string& argv0 = "");

// As run_program, with the variables of `env` (name, value) set in the
// program's environment.
RunResult run_program_in_env(const std::string& program, const std::vector<std::string>& args,
                             const std::filesystem::path& cwd,
                             const std::vector<std::pair<std::string, std::string>>& env,
                             int timeout_seconds = 30, const std::string& argv0 = "");

// Replaces the calling process (a child) by the program with the arguments,
// argv[0] `argv0` or else `program`; ends it with status 127 if that fails.
[[noreturn]] void exec_program(const std::string& program, const std::vector<std::string>& args,
                               const std::string& argv0 = "");

// Runs `body` in a forked child in `cwd` with its standard output and error
// captured; a body that returns ends the child with status 0.
RunResult run_in_child(const std::function<void()>& body, const std::filesystem::path& cwd,
                       int timeout_seconds = 30);

// The path of the built kelmar program.
std::string kelmar_binary();

// The names of the files in a directory.
std::set<std::string> files_in(const std::filesystem::path& dir);

std::string read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, std::string_view bytes);

// Big-endian byte builders for dataset fixtures.
void put_u32(std::string& out, std::uint32_t v);
void put_u64(std::string& out, std::uint64_t v);
// A record's byte count as it stands before and after its payload.
std::string count(std::uint32_t n);
// A 4-character name as a label character word on disk: the characters
// then four blanks.
void put_name(std::string& out, std::string_view name4);
// A whole record: count, payload, count.
std::string framed(std::string_view payload);
// A label record: kind, step, name, level, dim1, dim2, aux, npack.
std::string label_record(std::string_view kind, std::int64_t nstep, std::string_view name,
                         std::int64_t level, std::int64_t dim1, std::int64_t dim2, std::int64_t aux,
                         std::int64_t npack);

}  // namespace support
