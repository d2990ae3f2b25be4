// The NetCDF file ds2nc writes for a layout: the coordinate values and
// types, worked out before the file is created, and the netCDF ids of its
// dimensions and variables.
#pragma once

#include <string>
#include <vector>

#include "tools/common/dataset_entries.h"
#include "tools/ds2nc/coordinates.h"
#include "tools/ds2nc/layout.h"
#include "tools/ds2nc/netcdf_file.h"
#include "tools/ds2nc/options.h"

namespace ds2nc {

struct Coordinates {
    int time_type = 0;          // NC_DOUBLE with CF time, else the steps' integer type
    std::vector<double> times;  // CF time values
    std::string time_units;
    bool like_times = false;  // the times of --like's file, with its attributes
    std::vector<std::pair<std::string, std::string>> time_attributes;
    std::vector<GridCoordinates> grids;       // one per grid of the layout
    std::vector<std::vector<double>> levels;  // decoded levels, one list per axis
    int level_type = 0;                       // type of level codes
};

// False (with the reason) for a grid the options cannot give coordinates,
// times too large, label values the chosen format cannot hold, or a --like
// file whose coordinates do not fit the records.
bool prepare_coordinates(const Options& options, const Layout& layout, Coordinates& c,
                         std::string& why);

struct FileIds {
    int time = -1, time_dim = -1;
    std::vector<int> lon, lat, weights;  // per grid (-1 when none)
    std::vector<int> lon_dim, lat_dim;
    std::vector<int> axis, axis_code, axis_dim;  // per level axis
    std::vector<int> data;                       // per variable
};

// What the global attributes say about the run.
struct Provenance {
    std::string command_line;
    std::int64_t other_entries = 0;  // entries of kinds other than GRID
};

// Defines dimensions, variables and attributes, and ends define mode.
void define_file(NetcdfFile& f, const Options& options, const companion::DatasetEntries& list,
                 const Layout& layout, const Coordinates& c, const Provenance& p, FileIds& ids);

void write_coordinates(NetcdfFile& f, const Options& options, const Layout& layout,
                       const Coordinates& c, const FileIds& ids);

// Reads every GRID record of `unit` from its start and writes it into its
// slot, rows or columns turned round where the grid's coordinates say so;
// false (with the reason) when a record cannot be read.
bool write_records(NetcdfFile& f, std::int64_t unit, const companion::DatasetEntries& list,
                   const Layout& layout, const Coordinates& c, const FileIds& ids,
                   std::string& why);

// The coordinates of options.like put on the layout's one grid and, without
// --step-length, its times on the steps; false with the reason when the
// layout has several grids or the sizes differ.
bool like_coordinates(const Options& options, const Layout& layout, Coordinates& c,
                      std::string& why);

}  // namespace ds2nc
