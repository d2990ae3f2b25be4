/*
 * Turns the command line into an Options record and holds the help text. parse_options hands a
 * per-argument callback to a shared helper, which also receives the places for the two file names,
 * and then checks the options against one another. One function judges a single argument and
 * another judges combinations, so rules between options do not depend on their order. Both report
 * a failure by filling `why` and take an empty `why` as success, so it has to be empty when
 * parsing starts.
 */
#include "tools/common/command_line.h"
#include "tools/common/time_options.h"
#include "tools/ds2nc/options.h"

namespace ds2nc {
namespace {

using companion::calendar_name;
using companion::start_date;
using companion::step_length;
using companion::take_value;
using companion::whole_number;

// Handles one argument and returns true when it was accepted. The branches only store a value or
// fill `why`; the result is read off `why` at the end. An option given twice overwrites its
// earlier value.
bool option(std::string_view arg, Options& o, std::string& why) {
    std::string_view v;
    std::int64_t n = 0;
    // The assignment itself yields true, so the flag is set and success returned in one statement.
    if (arg == "--help" || arg == "-h") return o.help = true;
    if (arg == "--cyclic") return o.cyclic = true;
    if (take_value(arg, "--format", v)) {
        if (v == "netcdf4")
            o.format = Format::netcdf4;
        else if (v == "netcdf4-classic")
            o.format = Format::netcdf4_classic;
        else if (v == "classic")
            o.format = Format::classic;
        else if (v == "64bit-offset")
            o.format = Format::offset64;
        else
            why = "unknown format " + std::string(v);
    } else if (take_value(arg, "--grid", v)) {
        if (v == "index")
            o.grid = Grid::index;
        else if (v == "gaussian")
            o.grid = Grid::gaussian;
        else if (v == "regular")
            o.grid = Grid::regular;
        else if (v == "centred")
            o.grid = Grid::centred;
        else
            why = "unknown grid " + std::string(v);
    } else if (take_value(arg, "--rows", v)) {
        // The comparison supplies the flag, so a later --rows=south-first sets it back to false.
        if (v == "south-first" || v == "north-first")
            o.north_first = v == "north-first";
        else
            why = "--rows is south-first or north-first, not " + std::string(v);
    } else if (take_value(arg, "--step-length", v)) {
        // A zero in step_seconds stands for "not given", and consistent() relies on that.
        if (!step_length(v, o.step_seconds))
            why = "--step-length needs a positive whole number of s, m, h or d, not " +
                  std::string(v);
    } else if (take_value(arg, "--start", v)) {
        if (!start_date(v, o.start))
            why = "--start needs a date YYYY-MM-DD[THH:MM[:SS]], not " + std::string(v);
    } else if (take_value(arg, "--calendar", v)) {
        if (calendar_name(v))
            o.calendar = v;
        else
            why = "unknown calendar " + std::string(v);
    } else if (take_value(arg, "--like", v)) {
        // An empty name is refused because an empty o.like means that the option was not used.
        if (!v.empty())
            o.like = v;
        else
            why = "--like needs a NetCDF file";
    } else if (take_value(arg, "--pmsl-units", v)) {
        o.pmsl_units = v;
    } else if (take_value(arg, "--deflate", v)) {
        // The range is tested on the 64-bit number before the cast, so the narrowing to int cannot
        // change the value.
        if (whole_number(v, n) && n >= 0 && n <= 9)
            o.deflate = static_cast<int>(n);
        else
            why = "--deflate needs a level from 0 to 9, not " + std::string(v);
    } else {
        why = "unknown option " + std::string(arg);
    }
    return why.empty();
}

// Checks rules that involve two options and reports the first one broken.
bool consistent(const Options& o, std::string& why) {
    // Both sides say whether an option was given, so this is an exclusive or. --step-length=6h
    // alone gives true != false and is refused; both together, or neither, pass.
    if ((o.step_seconds != 0) != !o.start.empty())
        why = "--step-length and --start go together";
    else if (o.deflate != 0 && o.format != Format::netcdf4 && o.format != Format::netcdf4_classic)
        why = "--deflate needs a netCDF-4 format";
    else if (!o.like.empty() && o.grid != Grid::index)
        why =
            "--like takes the latitudes and longitudes from " + o.like + "; --grid goes without it";
    else if (!o.like.empty() && o.cyclic)
        why = "--like takes the longitudes from " + o.like + "; --cyclic goes without it";
    return why.empty();
}

}  // namespace

bool parse_options(std::span<const std::string_view> args, Options& o, std::string& why) {
    // The callback captures by reference, so options land directly in the caller's record and
    // reasons in the caller's `why`.
    const auto one_option = [&](std::string_view arg) { return option(arg, o, why); };
    const std::string_view files = "a dataset file and a NetCDF file name";
    if (!companion::options_and_two_files(args, one_option, o.help, files, o.input, o.output, why))
        return false;
    // A request for help skips the combination check, so --help beside a lone --start still
    // succeeds.
    return o.help || consistent(o, why);
}

// The defaults in parentheses, such as Pa and 0, are typed by hand and have to follow the initial
// values in Options.
std::string usage() {
    return "usage: ds2nc [OPTIONS] DATASET_FILE NETCDF_FILE\n"
           "Writes the numeric GRID records of a dataset file as NetCDF variables over\n"
           "(time, [level,] lat, lon); PMSL becomes psl.\n"
           "  --format=netcdf4|netcdf4-classic|classic|64bit-offset   (netcdf4)\n"
           "  --grid=index|gaussian|regular|centred\n"
           "                                 lat/lon coordinates (index: none); regular rows\n"
           "                                 run from pole to pole, centred rows lie half a\n"
           "                                 row from each pole (dsgen's data)\n"
           "  --rows=south-first|north-first where row 1 (dim2) of a record lies (south-first)\n"
           "  --cyclic                       the last column repeats the first longitude\n"
           "  --like=FILE.nc                 latitudes and longitudes (1-D or 2-D) and times\n"
           "                                 as FILE.nc has them (the sizes must match)\n"
           "  --step-length=N[s|m|h|d] --start=YYYY-MM-DD[THH:MM[:SS]]\n"
           "                                 CF time: start + step x length\n"
           "  --calendar=NAME                CF calendar (standard)\n"
           "  --pmsl-units=UNITS             units of psl (Pa)\n"
           "  --deflate=0..9                 compression, netCDF-4 formats only (0)\n";
}

}  // namespace ds2nc
