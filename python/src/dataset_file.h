// A dataset file opened for reading: its entries listed once, label by
// label, and the values of chosen entries decoded later, each by the
// toolkit's own record reader and unpacking. The file stays connected
// between reads, positioned after the entry read last, so entries read in
// file order cost one pass over the file.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "python/src/units.h"

namespace kelmar_python {

struct ListedEntry {
    std::array<std::int64_t, 8> label{};  // in memory: characters first, level rule applied
    std::int64_t offset = 0;              // byte offset of its label record
    std::int64_t data_words = 0;          // of the data record (GRID entries)
    std::int64_t values = 0;              // of the field (GRID entries)
};

// Where the listing stopped short of the file's end, and why.
struct ListingFault {
    bool found = false;
    std::int64_t entry = 0;   // from 1
    std::int64_t offset = 0;  // of the entry's label record
    std::string reason;
};

class DatasetFile final : public UnitHolder {
public:
    // Connects to the file (never creating it) and lists its entries; a
    // damaged entry ends the listing with `fault` set. Throws
    // FileFault when the file cannot be opened.
    explicit DatasetFile(std::string path);
    ~DatasetFile() override;
    DatasetFile(const DatasetFile&) = delete;
    DatasetFile& operator=(const DatasetFile&) = delete;

    const std::vector<ListedEntry>& entries() const { return entries_; }
    const ListingFault& fault() const { return fault_; }
    const std::string& path() const { return path_; }

    // Decodes entry `index` (from 0, a GRID entry) into `values`, which
    // holds exactly its values. Throws std::runtime_error naming the entry
    // when the file no longer holds it as listed.
    void read(std::size_t index, std::span<double> values);

    // Bytes the system has fetched from the file for this object so far.
    std::int64_t bytes_read() const;

    // Disconnects the file; a later read connects again.
    void close();
    void give_up_unit() override;

private:
    void list();
    void connect();
    void position_at(std::size_t index);

    std::string path_;
    std::vector<ListedEntry> entries_;
    ListingFault fault_;
    std::vector<std::int64_t> ibuf_;  // label and data record of the entry read
    std::int64_t unit_ = 0;           // 0 while not connected
    std::size_t next_ = 0;            // the entry the unit is positioned at
    std::int64_t bytes_before_ = 0;   // fetched by earlier connections
};

}  // namespace kelmar_python
