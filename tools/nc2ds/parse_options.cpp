/*
 * Turns the arguments into an Options and checks their form, without opening a file. Options are
 * handled one at a time while split_arguments collects the other words, and the collected names
 * are then read by the form that --kelmar selects. The reason string is also the success flag:
 * empty means no error, so parse_options clears it before anything else runs.
 */
#include <cctype>

#include "tools/common/command_line.h"
#include "tools/nc2ds/options.h"

namespace nc2ds {
namespace {

using companion::take_value;
using companion::whole_number;

bool option(std::string_view arg, Options& o, std::string& why) {
    std::string_view v;
    std::int64_t n = 0;
    // The assignment is also the result: it sets the flag and returns true.
    if (arg == "--help" || arg == "-h") return o.help = true;
    if (arg == "--version") return o.version = true;
    if (arg == "--kelmar") return o.kelmar = true;
    if (take_value(arg, "--density", v)) {
        // The value is stored only when it parses and lies in range, so --density=5 fails and
        // leaves the density as it was.
        if (whole_number(v, n) && n >= 0 && n <= 4)
            o.density = static_cast<int>(n);
        else
            why = "--density needs a packing density from 0 to 4, not " + std::string(v);
    } else if (take_value(arg, "--step-length", v)) {
        // The seconds go straight into the options, where a value other than 0 later shows that a
        // step length was given.
        if (!companion::step_length(v, o.step_seconds))
            why = "--step-length needs a positive whole number of s, m, h or d, not " +
                  std::string(v);
    } else if (take_value(arg, "--start", v)) {
        if (!companion::start_date(v, o.start_text, o.start))
            why = "--start needs a date YYYY-MM-DD[THH:MM[:SS]], not " + std::string(v);
    } else {
        why = "unknown option " + std::string(arg);
    }
    // Relies on why being empty on entry; a reason left from before would make a good option fail.
    return why.empty();
}

// A record name: 1 to 4 printable characters without blanks.
bool record_name(std::string_view name) {
    if (name.empty() || name.size() > 4) return false;
    // The cast is needed because isgraph is undefined for negative values, which a plain char
    // above 127 can have. "T2M" passes; "T 2M" has a blank and "TEMPS" is too long.
    for (char c : name)
        if (!std::isgraph(static_cast<unsigned char>(c))) return false;
    return true;
}

bool single_variable(std::vector<std::string>& names, Options& o, std::string& why) {
    if (names.size() != 3) {
        why = "a NetCDF file, a dataset file and a variable are needed";
        return false;
    }
    o.inputs = {names[0]};
    o.output = names[1];
    const std::string& v = names[2];
    // The first equals sign splits the word: "tas=T" gives variable tas and record name T. Without
    // one, npos makes substr take the whole word and the name stays empty, which selects the
    // default. "tas=" is refused, since a name was announced but not given.
    const std::size_t equals = v.find('=');
    o.variable = v.substr(0, equals);
    if (equals != std::string::npos) o.name = v.substr(equals + 1);
    if (o.variable.empty())
        why = "the variable has no name: " + v;
    else if (equals != std::string::npos && !record_name(o.name))
        why = "a record name has 1 to 4 characters without blanks, not \"" + o.name + "\"";
    return why.empty();
}

bool kelmar_files(std::vector<std::string>& names, Options& o, std::string& why) {
    if (names.size() < 2) {
        why = "--kelmar needs one or more NetCDF files and a directory";
        return false;
    }
    // The directory is the last name and is taken off first, so that what remains is the list of
    // inputs: a.nc b.nc out reads two files.
    o.output = names.back();
    names.pop_back();
    o.inputs = names;
    return true;
}

}  // namespace

bool parse_options(std::span<const std::string_view> args, Options& o, std::string& why) {
    why.clear();
    std::vector<std::string> names;
    const auto one_option = [&](std::string_view arg) { return option(arg, o, why); };
    if (!companion::split_arguments(args, one_option, names, why)) return false;
    // Help and version need no files, so they return before the names are counted.
    if (o.help || o.version) return true;
    // True when just one of the two was given: a lone --start compares false with true and is
    // refused.
    if ((o.step_seconds != 0) != !o.start_text.empty()) {
        why = "--step-length and --start go together";
        return false;
    }
    return o.kelmar ? kelmar_files(names, o, why) : single_variable(names, o, why);
}

std::string usage() {
    // The density range and default repeat what option() and Options hold, so a change there must
    // be made here too.
    return "usage: nc2ds [OPTIONS] NETCDF_FILE DATASET_FILE VARIABLE[=NAME]\n"
           "       nc2ds --kelmar [OPTIONS] NETCDF_FILE... DIR\n"
           "Writes a NetCDF variable over (time, [level,] lat, lon) as GRID records named\n"
           "NAME (default: the variable's name in upper case, at most 4 characters), or\n"
           "with --kelmar kelmar's inputs DIR/temp.d, DIR/lnsp.d and DIR/phis.d from the\n"
           "variables of CF standard_name air_temperature (on sigma or hybrid\n"
           "sigma-pressure levels), surface_air_pressure and surface_altitude or\n"
           "surface_geopotential.\n"
           "  --density=0..4                 packing density of the records (1)\n"
           "  --step-length=N[s|m|h|d] --start=YYYY-MM-DD[THH:MM[:SS]]\n"
           "                                 step = (time - start) / length; without\n"
           "                                 them the times are steps 1, 2, 3, ...\n"
           "  -h, --help                     this text\n"
           "  --version                      the version\n";
}

}  // namespace nc2ds
