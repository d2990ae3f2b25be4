// How the GRID records of a dataset file map onto a NetCDF file: one
// variable per record name over (time, [level,] lat, lon), one time axis of
// the sorted steps of all records, one lat/lon pair of dimensions per grid
// size, one level axis per distinct list of levels of a name with several.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/dataset_entries.h"

namespace ds2nc {

struct GridShape {
    std::int64_t dim1 = 0, dim2 = 0;
    std::string lon, lat, weights;  // dimension names, and of the Gaussian weights
};

struct LevelAxis {
    std::vector<std::int64_t> codes;  // in the order the file first shows them
    std::string name, code_name;      // the axis (decoded levels), the level codes
};

struct Variable {
    std::int64_t name_word = 0;  // the label's name
    std::string name;            // the NetCDF name
    std::size_t grid = 0;
    std::ptrdiff_t axis = -1;          // the level axis; -1 for a name of one level
    std::int64_t level = 0;            // that one level
    std::vector<std::int64_t> levels;  // its levels, first seen first
    std::vector<std::size_t> records;  // its GRID entries (indices into the list)
    bool gaps = false;                 // some (step, level) has no record
};

// Where one GRID entry goes; `kept` is false for an entry that repeats the
// name, step and level of an earlier one (the first is written).
struct Slot {
    std::size_t variable = 0, time = 0, level = 0;
    bool kept = true;
};

struct Layout {
    std::vector<std::int64_t> steps;
    std::vector<GridShape> grids;
    std::vector<LevelAxis> axes;
    std::vector<Variable> variables;
    std::vector<Slot> slots;            // one per GRID entry, in file order
    std::vector<std::string> warnings;  // repeated records
};

// False when the records of one name differ in size.
bool plan_layout(const companion::DatasetEntries& list, Layout& layout, std::string& why);

// The NetCDF name of a record name: "psl" for PMSL, else the name in lower
// case with anything but letters, digits and '_' turned into '_'.
std::string variable_name(std::int64_t name_word);

}  // namespace ds2nc
