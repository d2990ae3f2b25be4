// The header of a NetCDF-3 file (the classic, 64-bit offset and 64-bit data
// formats: "CDF" and version byte 1, 2 or 5) read by nc2ds's own reader,
// before the netCDF library is given the file: its dimensions, attributes
// and variables, and where each variable's data begins. A header that does
// not hold together, or data it places beyond the end of the file, is
// refused with the reason, so that no declared size is trusted before it is
// weighed against the bytes the file really has.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace companion {

enum class ClassicHeader {
    not_classic,  // the bytes do not start with a NetCDF-3 magic number
    sound,        // the header holds together and every variable's data lies within the file
    damaged,      // `why` says what is wrong, naming the variable where there is one
    need_more,    // the header goes on beyond `head`: call again with more of the file
};

// Reads the header from `head`, the first bytes of a file of `file_length`
// bytes (all of it, or a prefix).
ClassicHeader check_classic_header(std::span<const unsigned char> head, std::uint64_t file_length,
                                   std::string& why);

// The same for a file on disk, reading only as much of it as the header
// takes; `why` names the file.
ClassicHeader check_classic_file(const std::string& path, std::string& why);

}  // namespace companion
