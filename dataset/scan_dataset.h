// One walk over the entries of a dataset file, for every reader that goes
// through a file entry by entry: each label record is read and put in its
// in-memory form, its data record is passed over (or read by the caller),
// and where the file stops being a sequence of whole entries the walk says
// why, from what the unit layer found (io::last_read_failure), never from
// the file's size. What an entry's label must satisfy beyond that is the
// caller's: it is asked once the label is read and once the data record has
// been passed over, and may stop the walk with its own reason.
//
// A label record is 64 bytes on every host: 8 words, or on a host with
// 32-bit integer words 16 halves (8 x machine host words), of which
// take_label keeps the label words.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "io/unit.h"

namespace toolkit {

struct ScannedEntry {
    std::int64_t number = 0;              // from 1
    std::int64_t offset = 0;              // byte offset of its label record
    std::array<std::int64_t, 8> label{};  // in memory: characters first, level rule applied
    bool length_known = false;            // the density lies within 0 to max_density
    std::int64_t data_words = 0;          // host words of the data record by lblchk, if known
    std::int64_t values = 0;              // of the field by the length rule, if known
    std::int64_t data_bytes = 0;          // the data record's payload, once passed over
};

enum class ScanFault {
    none,            // the walk met the clean end of the file
    label_cut,       // the file ends inside the label record
    label_damaged,   // the label record's counts do not frame 64 bytes
    label_size,      // a label record that holds fewer than 64 bytes, or more
    no_data_record,  // the file ends right after the label record
    data_cut,        // the file ends inside the data record
    data_damaged,    // the data record's counts do not frame it
    unreadable,      // the system refused a read (err)
    refused,         // the caller stopped the walk (reason)
};

struct ScanStop {
    ScanFault fault = ScanFault::none;
    ScannedEntry entry;  // the entry at fault: number and offset, its label when read
    bool label_read = false;
    io::ReadFailure failure;       // what the unit layer found
    std::int64_t label_bytes = 0;  // what a label record of label_size holds
    std::string reason;            // the caller's, for refused
};

struct ScanChecks {
    // A label record longer than its 64 bytes stops the walk (the record
    // readers themselves take its first 64 bytes).
    bool exact_label_records = true;
    // After the label is read; false, with `reason` set, stops the walk.
    std::function<bool(ScannedEntry&, std::string& reason)> label;
    // After the data record has been passed over.
    std::function<bool(const ScannedEntry&, std::string& reason)> entry;
};

// Walks the file on `unit` from its current position. True when it met the
// clean end of the file, else false with `stop` telling where and why.
bool scan_dataset(std::int64_t unit, const ScanChecks& checks, ScanStop& stop);

// The steps of the walk, for a reader that decides entry by entry (the
// record search reads the data record of the entry it was asked for
// instead of passing over it). `entry` is the entry that begins at the
// unit's position: read_entry_label fills its offset and label; false at
// the clean end of the file (fault none) or with `stop` telling the fault.
// take_entry_length fills its length_known, data_words and values from the
// label (scan_dataset does so for every entry). pass_entry_data passes
// over the data record that follows and fills entry.data_bytes; false with
// `stop` telling the fault.
bool read_entry_label(std::int64_t unit, bool exact, ScannedEntry& entry, ScanStop& stop);
void take_entry_length(ScannedEntry& entry);
bool pass_entry_data(std::int64_t unit, ScannedEntry& entry, ScanStop& stop);

}  // namespace toolkit
