// Job control: the command line and unit connection, append-mode opening
// and the output directory test.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "jobctl/records.h"
#include "jobctl/xit.h"

// Hands the process's arguments (argv[0] the program name as invoked) to
// the layer from which jclpnt reads them.
void set_command_line(int argc, const char* const* argv);

// The number of arguments after the program name, and argument i (0 is the
// program name as invoked; "" past the last).
std::int64_t command_argument_count();
std::string_view command_argument(std::int64_t i);

// Maps the command-line arguments onto the requested units, connects their
// files, prints the reconstructed command line and takes the parameter
// cards from the card deck. On return nf is the number of active units.
void jclpnt(std::int64_t& nf, std::span<const std::int64_t> iu);

// Connects unit to filname positioned at its end ("FORMATTED": text,
// "UNFORMATTED": dataset); ios 0 or the system's error number.
void ofappnd(std::int64_t unit, std::string_view filname, std::string_view format,
             std::int64_t& ios);

// Asks chkfldr whether arg names an output directory.
void dirtst(std::string_view arg, bool& ldir, std::int64_t& lendir, std::string& dirnam);
