// nc2ds's readers on arbitrary bytes as a NetCDF file, opened in memory:
// the header check of NetCDF-3 files, the survey of every dimension,
// variable and attribute, then for every variable what the conversions
// ask of it (its dimensions and coordinates, level codes, steps, the first
// fields read and unpacked), and the search for kelmar's three inputs.
//
// Only NetCDF-3 inputs (classic, 64-bit offset, 64-bit data) are given to
// the library here: HDF5 crashes within nc_open on mutated NetCDF-4
// headers, which nc2ds survives by opening files in a child process
// (tools/common/netcdf/open_untrusted.h) and which the mutation corpus of
// the tests covers; in process they would be findings in HDF5, not in
// these readers.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <netcdf.h>

#include "tools/nc2ds/kelmar_inputs.h"
#include "tools/nc2ds/source.h"

namespace {

void read_fields(const nc2ds::Source& s) {
    std::vector<double> slab, field(s.grid.points());
    nc2ds::BadValues missing, unusable;
    std::string why;
    for (std::size_t t = 0; t < s.times() && t < 2; ++t)
        for (std::size_t l = 0; l < s.levels.index.size() && l < 4; ++l)
            if (!nc2ds::read_field(s, t, s.levels.index[l], nc2ds::Conversion{}, slab, field,
                                   missing, unusable, why))
                return;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4 || data[0] != 'C' || data[1] != 'D' || data[2] != 'F') return 0;
    std::vector<std::unique_ptr<nc2ds::InputFile>> files;
    files.push_back(std::make_unique<nc2ds::InputFile>());
    std::string why;
    if (!files[0]->open_memory("input.nc", std::span<const unsigned char>(data, size), why))
        return 0;
    int count = 0;
    if (nc_inq_nvars(files[0]->id(), &count) != NC_NOERR) return 0;
    const nc2ds::Options options;
    for (int v = 0; v < count; ++v) {
        nc2ds::Source s;
        if (nc2ds::describe_variable(*files[0], v, s, why) && nc2ds::within_capacity(s, why) &&
            nc2ds::level_codes(s, why) && nc2ds::assign_steps(options, s, why))
            read_fields(s);
    }
    nc2ds::KelmarInputs inputs;
    nc2ds::find_kelmar_inputs(options, files, inputs, why);
    return 0;
}
