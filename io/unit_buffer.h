// The buffered state of a unit, shared by the files of the unit layer:
// the table of units, the read window and the pending output, and the
// moves between reading and writing. Not for use outside io/.
//
// A unit is in one of three modes. Reading: `buf[rpos, rlen)` holds bytes of
// the file that follow the logical position, and the next byte to fetch is
// at `base + rlen`; a file that can be positioned is read there with pread,
// so passing over a record moves `base` and makes no system call, and the
// descriptor's own offset is set again when reading stops. Writing:
// `buf[0, wlen)` holds bytes not yet written, which belong at `base`. Idle:
// nothing is buffered and the logical position is `base`. Switching
// between reading and writing goes through idle.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "io/system_calls.h"
#include "io/unit.h"

namespace io::detail {

constexpr std::size_t buffer_size = 64 * 1024;
// The first fill after the position was set (connect, rewind, a seek past a
// record) reads only this much: a search reads one label record and the
// next count there and seeks again, so a whole window would be wasted. It
// is what the search needs after passing over a data record: the count that
// ends it, a label record of 64 bytes with its two counts, and the count
// of the data record after the label. A longer read fetches bytes the
// search passes over, and made a search of a cold file slower by a fifth on
// three grids (the pages it touches keep the device waiting longer).
constexpr std::size_t positioned_window = 4 + (4 + 64 + 4) + 4;
// A read of at least this much that the window does not hold goes straight
// into the caller's words: a data record is fetched once, and nothing after
// it that a search would pass over. The next fill is a window again.
constexpr std::size_t direct_read = 8 * 1024;
// A file that can be positioned is read from start to end, its search
// passing over most of its bytes a data record at a time: at its first read
// the kernel is told so (posix_fadvise SEQUENTIAL, once for the
// descriptor), and its own read-ahead then brings the file into the page
// cache in large blocks, as far ahead as the read position goes, although
// the search fetches only labels and the records it needs. A hint of each
// range ahead (WILLNEED) took the kernel twice the processor time to bring
// in the same pages; what was measured is in bench/README.md ("Reading a
// file from the device").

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
    int write_errno = 0;     // first failed write since the last flush report
    bool written = false;    // output was started (since it was connected): a failed
                             // close may have lost it
    int read_only = 0;       // why the file is connected for reading only, or 0
    bool append = false;     // every write goes to the file's end at that time
    bool result = false;     // at its close the file holds exactly what was written
    bool pipe = false;       // a pipe held by its read side until writing starts
    bool created = false;    // the file did not exist before it was connected
    bool unrewound = false;  // a rewind could not go back (a pipe that gave data)
    ReadStatus last = ReadStatus::ok;
    std::int64_t fetched = 0;
    bool read_error = false;  // the system refused a read in this operation
    int read_errno = 0;       // and its error number
    ReadFailure failure;      // why the latest read failed
    bool positioned = true;   // the next fill reads positioned_window bytes
    off_t known_size = -1;    // the file's size while reading, -1 until asked
    off_t failed_at = 0;      // where the write that failed with write_errno stopped
    bool advised = false;     // the kernel was told the file is read in order
};

// Output lost by a unit that has since been closed, kept until a flush of
// all units reports it: a closed unit must not take its failure with it.
struct LostOutput {
    std::string file;
    int err;
};

// The table of units 1 to 100 (entry 0 unused), and the unit u when it is
// connected (unit 6 is standard output until connected), else nullptr.
std::array<Unit, max_unit + 1>& units();
Unit* unit_at(std::int64_t u);
std::vector<LostOutput>& lost_output();
// Whether a result that received no write keeps its file at its close.
bool& unwritten_results_kept();
std::string_view file_name(const Unit& unit);

// open and ftruncate through the table of system calls, tried again while a
// signal interrupts them.
int open_file(const char* path, int flags, mode_t mode = 0);
int truncate_file(int fd, off_t length);
// Closes the unit's file.
int close_file(Unit& unit);

off_t logical_position(const Unit& unit);
bool flush_writes(Unit& unit);
bool settle(Unit& unit);
ReadStatus outcome(Unit& unit, ReadStatus st);
// Notes a framing fault of the record that starts at `record` (with the
// leading byte count `count`, -1 when it could not be read), met at the
// unit's logical position; returns ReadStatus::failure.
ReadStatus framing_fault(Unit& unit, ReadFault fault, off_t record, std::int64_t count = -1);
// A read refused before it began (a unit that cannot be read, a width of
// neither 8 nor 4): ReadStatus::failure with the reason err.
ReadStatus refused(Unit& unit, int err);
bool start_reading(Unit& unit);
bool start_writing(Unit& unit);
std::size_t fill(Unit& unit);
std::size_t read_bytes(Unit& unit, unsigned char* dest, std::size_t n);
bool pass_bytes(Unit& unit, std::uint64_t n);
bool append_bytes(Unit& unit, const unsigned char* data, std::size_t n);
// Room for at least `n` bytes (n <= buffer_size) at the end of the pending
// output, flushing it when it is too full; false when a write failed.
bool make_room(Unit& unit, std::size_t n);
bool cut_after(Unit& unit, off_t end);
bool finish(Unit& unit);
void act_on_stop_request();

}  // namespace io::detail
