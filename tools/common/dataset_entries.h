// What the companion programs know of a dataset file before they decode any
// of it: every entry has been passed over once, and the label of every
// numeric "GRID" entry has been checked here (density, size, length), so
// that the toolkit's readers can decode it without ending the run.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "dataset/limits.h"

namespace companion {

// The most values a GRID record may hold (a 4096 x 4096 grid).
inline constexpr std::int64_t max_grid_values = toolkit::max_record_values;

struct GridEntry {
    std::array<std::int64_t, 8> label{};  // as in memory: characters first, level rule applied
    std::int64_t number = 0;              // position of the entry in the file, from 1
    std::int64_t values = 0;              // dim1 x dim2
    std::int64_t data_words = 0;          // words of its data record
};

struct DatasetEntries {
    std::vector<GridEntry> grids;  // the numeric GRID entries, in file order
    std::int64_t entries = 0;      // every entry of the file, of any kind
    std::int64_t max_values = 0;   // the largest GRID field
    std::int64_t max_data_words = 0;
};

// Connects `unit` to the dataset file at `path` (never creating it) and
// gives its size in bytes.
bool open_dataset(std::int64_t unit, const std::string& path, std::uintmax_t& bytes,
                  std::string& why);

// Reads the file on `unit` from its start, label by label, passing over the
// data records. False with the reason when the file is not a dataset, breaks
// off inside an entry, or holds a GRID label the readers cannot decode (a
// density beyond 32, no values, more than max_grid_values, a data record
// longer than the whole file of `file_bytes`).
bool list_entries(std::int64_t unit, std::uintmax_t file_bytes, DatasetEntries& list,
                  std::string& why);

// Record buffers large enough for every GRID entry of a list.
struct FieldBuffers {
    std::vector<std::int64_t> ibuf;  // label and data record
    std::vector<double> field;
};
FieldBuffers buffers_for(const DatasetEntries& list);

// Reads the next GRID entry of `unit`, checks that its label is still the
// one listed as `entry`, and decodes it with the toolkit's recup2. The
// values go to the first entry.values elements of buffers.field.
bool read_grid(std::int64_t unit, const GridEntry& entry, FieldBuffers& buffers, std::string& why);

// Positions `unit` just before entry `number` (from 1).
bool skip_to_entry(std::int64_t unit, std::int64_t number, std::string& why);

// A label word as text: its 4 characters when it is 4 printable characters
// and 4 blanks, else 0x and its 16 hexadecimal digits (memory image order).
std::string word_text(std::int64_t word);

// The eight words of a label, nothing lost: kind, step, name, level, dim1,
// dim2, aux and density, separated by blanks ("GRID 1 PMSL 1 128 64 0 2").
std::string describe_label(std::span<const std::int64_t> label);

// "entry 3 (GRID 1 PMSL 1 128 64 0 2)", the way messages name an entry.
std::string entry_name(const GridEntry& entry);

// The label word of "GRID".
std::int64_t grid_kind();

}  // namespace companion
