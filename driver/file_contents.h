// What a dataset file holds, in a few words for a message: its records
// grouped by kind and name, each group with its steps and levels, read
// label by label (data records are passed over, never decoded).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RecordGroup {
    std::int64_t kind = 0, name = 0;  // label words
    std::int64_t records = 0;
    std::int64_t first_step = 0, last_step = 0;  // least and greatest step
    std::vector<std::int64_t> levels;            // distinct levels, at most max_levels
};

struct FileContents {
    std::int64_t records = 0;
    std::vector<RecordGroup> groups;  // in the order the file first shows them (at most 64)
    std::int64_t other_records = 0;   // records of names beyond those groups
    bool broken = false;              // a record could not be read whole
    std::int64_t broken_at = 0;       // byte offset where reading stopped
    bool holds_sought = false;        // a GRID record of the sought name and step
};

// The record a message asks about: kind GRID, this name, this step (-1 any).
struct SoughtRecord {
    std::int64_t name = 0;
    std::int64_t nstep = -1;
};

// Reads the labels of the dataset file connected to unit u from its start:
// the unit is connected again, positioned at the start, when the file is a
// regular file. False (nothing read) for a file that cannot be read again
// from its start, such as a pipe. holds_sought tells whether `sought` is
// among the records.
bool read_file_contents(std::int64_t u, const SoughtRecord& sought, FileContents& contents);

// "4 records: LNSP steps 6 to 24" or "24 records: TEMP steps 6 to 24 on
// 5 levels (20 records), LNSP steps 6 to 24 (4 records)", and where the
// file breaks off.
std::string describe_contents(const FileContents& contents);
