// The checks of a GRID entry's label before it is decoded, and the words
// for each way a walk over a file's entries can stop.
#pragma once

#include <string>

#include "dataset/scan_dataset.h"

namespace kelmar_python {

// The most values a GRID record may hold here (a 4096 x 4096 grid).
inline constexpr std::int64_t max_values = std::int64_t{1} << 24;

// True when the label can be decoded: density 0 to 32, at least one value
// and no more than max_values. Otherwise false with the reason.
bool decodable_grid(const toolkit::ScannedEntry& entry, std::string& reason);

// The data record holds what the label asks for.
bool data_as_labelled(const toolkit::ScannedEntry& entry, std::string& reason);

// Why the walk stopped at stop.entry.
std::string stop_reason(const toolkit::ScanStop& stop);

}  // namespace kelmar_python
