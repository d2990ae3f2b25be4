/*
 * Builds dsgen's help text from two raw string literals with the field capacity set between them
 * as a number.
 */
#include <string>

#include "tools/dsgen/options.h"

// The capacity is asked for on each call, so main settles it from the environment before it calls
// this function; otherwise the text could show another limit than the one in force.
std::string dsgen_usage() {
    // Line breaks and indentation inside the raw literals are printed as they stand. The text ends
    // with a newline, and main removes that one character before write_line adds its own, so the
    // closing delimiter has to stay on a line of its own.
    return R"(usage: dsgen [OPTION]...
Writes sample inputs of kelmar: a temperature file ("TEMP" on sigma levels,
every step), a log surface-pressure file ("LNSP", every step) and a surface
geopotential file ("PHIS"), all of kind "GRID" on one global grid.

  --grid NLONxNLAT   grid size: NLON points along each latitude circle (dim1)
                     from 0 east, and NLAT latitude rows (dim2), south to
                     north, each centred in its band, half a row from the
                     pole (ds2nc --grid=centred); at most
                     )" +
           std::to_string(kelmar_field_capacity()) +
           R"( points in all, kelmar's field capacity (set by
                     KELMAR_FIELD_POINTS in the environment, else by the
                     build) (default 128x64)
  --steps N          number of time steps, 1 to 1000; steps are numbered
                     6, 12, 18, ...: hours, 6 apart (ds2nc --step-length=1h)
                     (default 4)
  --levels L,L,...   level codes of the temperature, written in this order in
                     every step; a code's value / 1000 is its sigma (995 is
                     0.995); kelmar takes the last one as the lowest level
                     (default 100,250,500,850,995)
  --density N        packing density 0 to 4 of every record (default 2)
  --dir DIR          directory of the three files, made when missing
                     (default: the working directory)
  --temp FILE        name of the temperature file in DIR (default temp.d)
  --lnsp FILE        name of the log surface-pressure file (default lnsp.d)
  --phis FILE        name of the surface geopotential file (default phis.d)
  --help, -h         this text; --version: the version

An option's value may also follow an equals sign: --grid=64x32.
Every record is written with the toolkit's putfld2, as kelmar writes its own.
)";
}
