// dsinfo: the entries of one dataset file, found by a first pass over the
// labels, and the listing made from them by reading every entry again with
// the toolkit's own reader.
//
// The first pass (the dataset walk, dataset/scan_dataset.h) checks
// each label as the record layer would before it lets the library decode it
// (the density rule of lblchk, a data record that a record can frame and
// that holds what the label says), so that the second pass never meets a
// record that ends the run; where the file breaks it says why from what the
// unit layer found.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "dataset/limits.h"

namespace dsinfo {

// Largest data record, in words, and largest field, in values, that the
// inspector decodes; larger entries are listed by their label only.
inline constexpr std::int64_t max_data_words = toolkit::max_record_values;
inline constexpr std::int64_t max_values = toolkit::max_record_values;

struct Entry {
    std::int64_t offset = 0;              // byte offset of its label record
    std::array<std::int64_t, 8> label{};  // in memory form, as recget gives it
    std::int64_t data_words = 0;          // of the data record, from lblchk
    std::int64_t values = 0;              // of the field, from lblchk
    bool decoded = false;                 // within the inspector's limits
};

// Where the file stops being a sequence of whole entries.
struct Break {
    bool found = false;
    std::int64_t entry = 0;   // counted from 1
    std::int64_t offset = 0;  // of that entry's label record
    bool label_read = false;  // the entry's label is in `label`
    std::array<std::int64_t, 8> label{};
    std::string reason;
};

struct Scan {
    std::vector<Entry> entries;  // every whole entry before the break
    Break fault;
    std::int64_t end = 0;         // byte offset after the last whole entry
    std::int64_t data_words = 0;  // largest decoded data record
    std::int64_t values = 0;      // largest decoded field
};

// The first pass over the dataset file connected to unit u, from its start.
void scan_entries(std::int64_t u, Scan& scan);

// The second pass: rewinds unit u and lists every entry of the scan on the
// report (unit 6). False, with `fault` filled, when the file no longer
// reads as the first pass found it.
bool list_entries(std::int64_t u, const Scan& scan, Break& fault);

// The line that follows an entry's label in the listing: its number and
// offset, then the minimum, maximum and mean of the values, or the text of
// a "LABL" or "CHAR" record (further lines), or why no values are shown.
std::string entry_heading(std::int64_t number, std::int64_t offset);
void describe_values(const Entry& entry, std::int64_t number, std::span<const double> values);
void describe_undecoded(const Entry& entry, std::int64_t number);

// The error line of a break.
std::string break_line(const Break& fault);

}  // namespace dsinfo
