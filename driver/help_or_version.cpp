/*
 * Answers a request for help or for the version from the first argument alone. On a match the text
 * is written to standard output, flushed, and the process ends inside the call. In every other
 * case control goes back to the caller with nothing written.
 */
#include "driver/help_or_version.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// The text is a string literal, so the pointer stays valid for the whole run and must not be
// freed. It ends with its own newline.
const char* kelmar_usage() {
    return R"(usage: kelmar TEMP LNSP PHIS PMSL [CARD [REPORT]]
Reduces the surface pressure to mean sea level, one "PMSL" field per step of
the temperature file. The arguments are taken in order by the units:
  unit 1  TEMP    temperature dataset ("TEMP" of kind GRID, every level, every step)
  unit 2  LNSP    log surface-pressure dataset ("LNSP", the same steps in the same order)
  unit 3  PHIS    surface geopotential dataset ("PHIS", read once)
  unit 4  PMSL    result dataset, written from its start
  unit 5  CARD    parameter card file
  unit 6  REPORT  report file, appended to (default: standard output)
An argument "_" leaves the unit of its position unconnected. "input=FILE"
takes the card from FILE and "output=FILE" appends the report to FILE, at any
position but that of unit 6 for input= (there it names the report file); the
position's own unit then stays unconnected. A named file that does not exist
is created empty.
Without a card file the card is taken from the job's card deck, the file
Input_Cards in the working directory, up to a separator card (*EOR or +W 00);
the cards are copied into Ftn_Unit_5.
The card: columns 11-20 the lapse rate GAM in K/m, columns 21-25 NLVLUP, how
many levels above the last level of the first step the temperature is taken.
The environment variable KELMAR_FIELD_POINTS (8192 to 16777216) sets the
field capacity, the most points a grid may have (default: the build's).
Exit status 0 for success, 134 for a failure (status line code -1 to -100),
2 for a file that cannot be opened, a card that is not a number or a
KELMAR_FIELD_POINTS that is not a capacity.
  kelmar --help, -h   this text        kelmar --version   the version
More in the manual: man kelmar
)";
}

void answer_help_or_version(int argc, const char* const* argv) {
    if (argc < 2 || argv[1] == nullptr) return;
    // As a string_view, == compares the whole text, not pointers: "--helpme" does not match, and
    // neither does "--help" given as the second argument.
    const std::string_view first = argv[1];
    std::string text;
    if (first == "--help" || first == "-h")
        text = kelmar_usage();
    else if (first == "--version")
        text = std::string("kelmar ") + KELMAR_VERSION + "\n";
    else
        return;
    // fwrite may only fill the buffer, so a full disk can show up first at the flush; both results
    // decide the exit status.
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    // fflush stands first in the condition so that it runs even after a short write.
    std::exit(std::fflush(stdout) == 0 && written ? 0 : 1);
}
