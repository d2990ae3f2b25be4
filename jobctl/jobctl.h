// Job control: the command line and unit connection, append-mode opening
// and the output directory test.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "jobctl/records.h"
#include "termination/xit.h"

namespace toolkit {

// Gives every process-wide record of the library its value at program
// start: the units (closed, their pending output written), the machine
// descriptor and nc4to8's state, the dataset routines' scratch labels and
// message flags, the unit connection's records and the command line, the
// closing rule of results, and the exit handler. For tests and a harness that run the toolkit's
// routines again and again in one process.
void reset_process_records();

// Hands the process's arguments (argv[0] the program name as invoked) to
// the layer from which jclpnt reads them.
void set_command_line(int argc, const char* const* argv);

// The number of arguments after the program name, and argument i (0 is the
// program name as invoked; "" past the last).
std::int64_t command_argument_count();
std::string_view command_argument(std::int64_t i);

// Maps the command-line arguments onto the requested units, connects their
// files, prints the reconstructed command line and takes the parameter
// cards from the card deck. On entry nf is the number of requested units,
// the first nf of iu (1 to 90; more than iu holds are not read); on return
// nf is the number of active units listed in jclpntu.iua.
void jclpnt(std::int64_t& nf, std::span<const std::int64_t> iu);

// Ends the hold of the card deck that jclpnt took to take this program's
// cards: to be called once the program has read its cards from unit 5, so
// that a program started at the same time in the same directory can take
// its own (the next one rewrites "Ftn_Unit_5"). The end of the process ends
// the hold too.
void release_card_deck();

// Connects unit to filname (trailing blanks dropped) positioned at its end,
// so that what is written follows the file's earlier contents; a missing
// file is created empty. format "FORMATTED": text, "UNFORMATTED": dataset.
// ios 0, or the system's error number; nothing is printed.
void ofappnd(std::int64_t unit, std::string_view filname, std::string_view format,
             std::int64_t& ios);

// Asks the job's chkfldr command whether arg names an output directory. On
// success ldir is true, dirnam the directory name chkfldr wrote on the first
// line of ".tmp_dirtst" and lendir its significant length; on failure ldir
// is false, lendir the significant length of arg and dirnam unchanged.
void dirtst(const Text128& arg, bool& ldir, std::int64_t& lendir, Text128& dirnam);

}  // namespace toolkit
