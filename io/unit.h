// Units: numbered connections (1 to 100) between the toolkit's routines and
// files. A unit is either a text file, read and written line by line, or a
// dataset file of binary records.
//
// Dataset record framing: each record is a 4-byte big-endian byte count N,
// N bytes of payload and the same count again. The payload is a sequence of
// big-endian words (8 bytes on hosts with 64-bit integer words, 4 bytes on
// hosts with 32-bit words); in memory every word is held as a host-order
// 64-bit integer.
//
// Every connection is sequential: a record or line written becomes the last
// of the file, so writing over an older, longer file leaves none of its tail
// once writing stops (the unit is read, rewound, ended or closed). A file is
// cut only where it is longer than what was written, never when it is new
// or empty. A unit connected at its end appends: every write goes to the
// file's end at the time of writing, after whatever other processes have
// appended meanwhile. Unit 6 is the process's standard output until it is
// connected to a file.
//
// Reads tell three outcomes apart: a record read, a clean end of file at a
// record boundary, and a failure (a record or count cut short, a trailing
// count that differs from the leading one, a record shorter than asked for).
// A byte count is never trusted for an allocation: payloads are copied into
// the caller's buffer or passed over by seeking.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace io {

enum class Form { text, dataset };
enum class Position { start, end };
enum class ReadStatus { ok, end_of_file, failure };

inline constexpr std::int64_t max_unit = 100;

// Connects unit u to the file at path, creating it empty when missing, and
// positions it at its start or its end. With create false a missing file is
// not created and the connection fails. A unit already connected is closed
// first. Returns 0, or the system's error number when the file cannot be
// opened (the unit is then left unconnected), or already_connected when the
// file, under whatever name, is a file that another unit holds: a file is
// connected to one unit at a time, so that a result written cannot
// overwrite an input while it is read. A pipe is held by its read side, so
// that its end is met when its writers are done; its write side is opened
// when writing starts, and fails at once when nothing reads the pipe. A file
// that refuses a read-write open for any reason but can be read (no write
// permission, a read-only file system, an immutable or append-only file) is
// connected for reading only; writing it then fails with the reason.
inline constexpr int already_connected = EBUSY;
int connect(std::int64_t u, std::string_view path, Form form, Position pos, bool create = true);

// Connects unit u, at its start, to a file the program writes on its own
// account under a fixed name (the card deck's companion files): a symbolic
// link of that name is never followed but replaced by a new empty file.
int connect_own(std::int64_t u, std::string_view path, Form form);

// Unit u holds a result of the run: when it is closed, a file that can be
// cut holds exactly what was written to it since it was connected, nothing
// when nothing was, whatever an earlier run left there. A pipe or a device
// is left alone.
void hold_as_result(std::int64_t u);

// The run is ending in failure (keep true): a unit held as a result that
// received no write keeps, when it is closed, what its file held, so that a
// failed run never shortens a file it did not write (a file named in the
// wrong place is an input). A result that was written still ends at its
// last write. keep false gives the closing of a result back its rule.
void keep_unwritten_results(bool keep = true);

// True when the file of unit u (connected to a named file), or the file at
// `path`, is the file the process's standard output writes to. A device
// that keeps nothing (/dev/null) is never taken for it.
bool is_standard_output(std::int64_t u);
bool names_standard_output(std::string_view path);

// True while u is connected to a file (or, for unit 6, to standard output).
bool connected(std::int64_t u);

// True when u is connected to a file that did not exist before connect
// made it (empty, then, but for what this run wrote).
bool created(std::int64_t u);

// The file's name as connected ("" for standard output or no connection).
std::string_view path(std::int64_t u);

// Flushes and closes unit u; false when pending output could not be written
// (the unit is closed all the same, and the loss is reported by the next
// flush_all). Unit 6 falls back to standard output.
bool disconnect(std::int64_t u);

// Positions unit u at the start of its file. False when a pending write
// failed or the file cannot be positioned: a pipe that has given data cannot
// go back to its start, and every later read of it fails.
bool rewind(std::int64_t u);

// Positions unit u at byte `offset` of its file, where a record begins (an
// offset position() gave before), as rewind positions it at 0. False when
// u is not connected, its file cannot be positioned (a pipe) or a pending
// write failed.
bool seek(std::int64_t u, std::int64_t offset);

// Ends the file of unit u at its current position (what follows is removed).
bool end_file(std::int64_t u);

// Text lines, without their line ending. read_line stores the line up to
// max_line_length characters and passes over the rest of a longer one, so
// that a file without line ends (another program's binary file given as a
// card file, say) costs no more memory than that. A line whose end is not
// met within max_line_bytes bytes is a failure: the file is no text file
// (/dev/zero never ends).
inline constexpr std::size_t max_line_length = 64 * 1024;
inline constexpr std::size_t max_line_bytes = 4 * 1024 * 1024;
ReadStatus read_line(std::int64_t u, std::string& line);
bool write_line(std::int64_t u, std::string_view line);

// Reads the next record and stores its first words.size() words, each
// `width` bytes (8 or 4; any other width is a failure) on disk. A record
// holding fewer words is a failure and is passed over whole; one holding
// more has the rest passed over. Reading an unconnected unit meets end of
// file at once.
ReadStatus read_record(std::int64_t u, std::span<std::int64_t> words, int width = 8);

// Passes over the next record without transferring its payload.
ReadStatus skip_record(std::int64_t u);

// Writes one record of the given words (width 8 or 4 bytes each). False
// when the unit is not connected or the output could not be written; output
// is buffered, so a failure may be seen only at a later write or the flush.
bool write_record(std::int64_t u, std::span<const std::int64_t> words, int width = 8);

// Writes an entry, a label record and the data record after it, with one
// write where the two fit in the unit's buffer together, and through to the
// file: the entry is written when this returns. On failure, which of the
// two records did not reach the file whole: a write that fails inside the
// label record fails the label, one that fails after it the data record.
enum class EntryWrite { written, label_failed, data_failed };
EntryWrite write_entry(std::int64_t u, std::span<const std::int64_t> label,
                       std::span<const std::int64_t> data, int width = 8);

// Writes the pending output of unit u. False when it, or earlier output of
// u not yet reported, could not be written; the loss is still reported by
// the next flush_all. True for a unit that is not connected.
bool flush(std::int64_t u);

// Outcome of the latest read_record, skip_record or read_line on u.
ReadStatus last_read_status(std::int64_t u);

// What made the latest read on a unit fail, beside its ReadStatus.
enum class ReadFault {
    none,                // no failure: a record read or a clean end of file
    cut_in_count,        // the file ends inside a byte count (leading or trailing)
    cut_in_payload,      // the file ends inside a record's payload
    counts_differ,       // the trailing byte count differs from the leading one
    shorter_than_asked,  // the record holds fewer bytes than the caller asked for
    system_error,        // the system refused a read, or the unit cannot be read
    line_too_long,       // a text line whose end is not met within max_line_bytes
};
struct ReadFailure {
    ReadFault fault = ReadFault::none;
    std::int64_t record = 0;  // byte offset of the record's leading count
    std::int64_t at = 0;      // byte offset at which reading stopped
    int err = 0;              // the system's error number, for system_error
    std::int64_t count = -1;  // the record's leading byte count, once read
};
ReadFailure last_read_failure(std::int64_t u);

// Records that the latest read on u broke off inside a unit of the
// caller's own (a data record missing after its label record): a clean end
// of file met there is reported as a failure from now on.
void note_failure(std::int64_t u);

// Bytes fetched from the file of unit u by the system since it was connected.
std::int64_t bytes_read(std::int64_t u);

// Byte offset in the file of unit u at which the next record or line is
// read or written (0 when u is not connected). After a failed read it is
// wherever the read stopped.
std::int64_t position(std::int64_t u);

// Makes sure that descriptors 0, 1 and 2 are open before any file is
// connected, so that no file takes the number of a closed standard stream:
// a run started with standard output closed would write its report into
// the first file it connects. A closed one is opened on /dev/null for
// reading only, so that output meant for it fails and is reported lost.
void hold_standard_streams();

// A request to stop the run, made by a signal handler (async-signal safe:
// it only sets a flag). The unit operations act on it at their start, and
// where a read or a write was interrupted by the signal, so that a run
// waiting on a pipe ends promptly: they call the action, which is to end
// the run. An action that returns lets the operation go on (an interrupted
// one fails).
void request_stop() noexcept;
bool stop_requested();
void set_stop_action(void (*action)());

// Flushes every unit. Each unit whose pending output could not be written,
// and each unit closed since the last report after output was lost, is
// reported through `report` with its file name and the system's reason.
// Returns false when any output was lost.
// A unit `except` (not 0) is left with its pending output.
bool flush_all(void (*report)(std::string_view file, std::string_view reason),
               std::int64_t except = 0);

// Flushes and closes every unit, reporting failures as flush_all does
// (a result that could not be cut to what was written among them).
bool close_all(void (*report)(std::string_view file, std::string_view reason));

}  // namespace io
