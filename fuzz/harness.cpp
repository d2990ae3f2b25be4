/*
 * Lets a fuzz target run the whole program repeatedly in one process and judge its files
 * afterwards. The exit handler turns the end of a run into a RunEnded exception; it has to be
 * installed before the first run, and each reset installs it again. Files pass through one scratch
 * directory, and a property that does not hold ends the process.
 */
#include "harness.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "driver/records.h"
#include "jobctl/jobctl.h"

using toolkit::reset_process_records;
using toolkit::set_exit_handler;

namespace fuzz {

namespace {
void throw_end(int status) { throw RunEnded{status}; }
}  // namespace

void bring_the_end_back() { set_exit_handler(throw_end); }

void reset_process_state() {
    reset_process_records();
    bring_the_end_back();
    // The records, once the first run has made them, as they start.
    std::ranges::fill(icom.ibuf, 0);
    for (std::span<double> field : {blanck.pmsl, blanck.rlnsp, blanck.phis, blanck.column_share})
        std::ranges::fill(field, 0.0);
}

namespace {

std::filesystem::path scratch_base() {
    if (const char* given = std::getenv("KELMAR_FUZZ_SCRATCH")) return given;
    if (std::filesystem::is_directory("/dev/shm")) return "/dev/shm";
    return std::filesystem::temp_directory_path();
}

void remove_scratch_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(scratch_dir(), ignored);
}

}  // namespace

const std::filesystem::path& scratch_dir() {
    static const std::filesystem::path dir = [] {
        std::string pattern = (scratch_base() / "kelmar-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) finding("no scratch directory");
        std::atexit(remove_scratch_dir);
        return std::filesystem::path(pattern);
    }();
    return dir;
}

void write_bytes(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::string read_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

namespace {
std::uint32_t count_at(std::string_view bytes, std::size_t at) {
    std::uint32_t v = 0;
    // The most significant byte comes first: 00 00 01 00 gives 256. The caller must make sure that
    // four bytes remain.
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return v;
}
}  // namespace

bool framing_intact(std::string_view bytes, std::int64_t& records) {
    records = 0;
    std::size_t at = 0;
    while (at < bytes.size()) {
        // The position never passes the end, so these subtractions cannot wrap. The 8 bytes are
        // the two counts: a payload of 4 takes 12 bytes, its second count starting 8 bytes into
        // the record.
        if (bytes.size() - at < 8) return false;
        const std::uint64_t n = count_at(bytes, at);
        if (bytes.size() - at - 8 < n) return false;
        if (count_at(bytes, at + 4 + n) != n) return false;
        at += 8 + n;
        ++records;
    }
    return true;
}

void finding(std::string_view what) {
    std::fprintf(stderr, "\n*** FUZZ FINDING: %.*s\n", static_cast<int>(what.size()), what.data());
    // An abort runs no exit handlers, so the scratch files of the failing input stay behind.
    std::abort();
}

}  // namespace fuzz
