// The whole run of dsplot: one record of a dataset file drawn into a PNG.
#pragma once

#include <span>

#include "tools/common/dataset_entries.h"
#include "tools/dsplot/options.h"

namespace dsplot {

// The first GRID entry that matches every key the options give, or nullptr.
const companion::GridEntry* select_entry(std::span<const companion::GridEntry> grids,
                                         const Options& options);

// Lists and checks the input, decodes the record chosen, draws it and writes
// the picture under a temporary name that takes the asked name when
// complete. Messages go to standard error; the result is the exit status: 0,
// or 1 when nothing was written.
int plot(const Options& options);

}  // namespace dsplot
