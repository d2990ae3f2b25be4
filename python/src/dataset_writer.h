// A dataset file written entry by entry with the toolkit's packing and
// record writer, so that it holds what any program of the toolkit would
// write for the same labels and values. The file holds exactly the
// entries written once it is closed.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "python/src/units.h"

namespace kelmar_python {

class DatasetWriter final : public UnitHolder {
public:
    // Creates the file, or empties it at its close. Throws
    // FileFault naming the file.
    explicit DatasetWriter(std::string path);
    ~DatasetWriter() override;
    DatasetWriter(const DatasetWriter&) = delete;
    DatasetWriter& operator=(const DatasetWriter&) = delete;

    // Packs `values` under `label` (densities 0 to 4; the values are not
    // changed) and writes the entry. Throws std::invalid_argument for a
    // label the values do not fill, FileFault when the file
    // refuses the write.
    void write(const std::array<std::int64_t, 8>& label, std::span<const double> values);

    // Flushes and disconnects; throws FileFault when the file
    // could not be written whole.
    void close();
    void give_up_unit() override;

private:
    std::string path_;
    std::int64_t unit_ = 0;
    std::int64_t entries_ = 0;
    bool lost_ = false;  // the unit was taken from it: nothing more can be written
    std::vector<std::int64_t> ibuf_;
    std::vector<double> field_;
};

}  // namespace kelmar_python
