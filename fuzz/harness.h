// What the fuzz targets share: the end of a run brought back to the target
// as an exception, the process-wide state set back between inputs, a
// scratch directory for the files of one input, and a check of dataset
// framing that does not use the library.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace fuzz {

// Thrown by the exit handler in place of the process exit. Only the
// harness throws; the toolkit's own code never does.
struct RunEnded {
    int status;
};

// Makes every end of the process (xit, the abnormal end, the
// input/output error end) throw RunEnded once its units are closed.
void bring_the_end_back();

// Gives every process-wide record of the library its value at program start
// (reset_process_records), clears the program's buffers and puts the exit
// handler of bring_the_end_back in place again.
void reset_process_state();

// A directory of this process's own for the files of one input: under
// $KELMAR_FUZZ_SCRATCH when set, else on a memory file system when there is
// one.
const std::filesystem::path& scratch_dir();

void write_bytes(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);
std::string read_bytes(const std::filesystem::path& file);

// Reads a dataset file's framing alone: a sequence of whole records (count,
// payload, the same count). `records` is the number of whole records before
// the first damage; true when nothing follows them.
bool framing_intact(std::string_view bytes, std::int64_t& records);

// Ends the process with a report: a property of the program did not hold.
[[noreturn]] void finding(std::string_view what);

}  // namespace fuzz
