/*
 * Turns the argument list into an Options in one pass: arguments that look like options go to
 * Parser, which stores them in the Options it refers to, and the rest are collected as files.
 * After the pass the last file becomes the output and those before it the inputs, and the output's
 * ending settles the format unless --format did. The first error stops the parse with its reason
 * in why, leaving whatever was stored before it in the Options.
 */
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "tools/common/command_line.h"
#include "tools/model/options.h"

namespace model {
namespace {

bool ends_with_any(const std::string& name, std::initializer_list<const char*> endings) {
    return std::any_of(endings.begin(), endings.end(),
                       [&](const char* e) { return name.ends_with(e); });
}

// Endings are matched with their case, so out.NC is not recognised, and format keeps its value
// when false is returned.
bool format_of(const std::string& name, Format& format) {
    if (ends_with_any(name, {".nc", ".nc4", ".cdf", ".netcdf"}))
        format = Format::netcdf;
    else if (ends_with_any(name, {".grib", ".grib1", ".grib2", ".grb", ".grb1", ".grb2"}))
        format = Format::grib;
    else
        return false;
    return true;
}

// A lapse rate for the card's 10 columns of GAM.
bool lapse_rate(std::string_view text, std::string& card, std::string& why) {
    std::string value(text);
    char* end = nullptr;
    const double gam = std::strtod(value.c_str(), &end);
    // strtod stops at the first character it cannot use, so the end test refuses 0.0065x; isfinite
    // refuses inf, nan and an overflowing 1e999. The length counts characters as typed:
    // 0.006500000 has 11 and is refused.
    if (value.empty() || end != value.c_str() + value.size() || !std::isfinite(gam) ||
        value.size() > 10) {
        why = "--lapse-rate=" + value +
              ": give a number in K/m of at most 10 characters (0.0065, 6.5E-3)";
        return false;
    }
    // The typed text goes on the card, not the parsed number, so 6.5e-3 becomes 6.5E-3. The cast
    // keeps toupper within its domain where char is signed.
    for (char& c : value) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    card = value;
    return true;
}

// Holds what must outlast a single argument: whether --format was seen, and the files in the order
// given.
struct Parser {
    Options& o;
    bool format_given = false;
    std::vector<std::string> files;

    bool option(std::string_view arg, std::string_view next, bool& used_next, std::string& why) {
        std::string_view value;
        // Accepts a value joined to the key or standing as the next argument. The next one is
        // taken even if it starts with a dash, so --level-up -1 reads -1. A null data pointer
        // means that no argument follows, which is not the same as an empty one.
        const auto valued = [&](std::string_view key) {
            if (companion::take_value(arg, key, value)) return true;
            if (arg != key || next.data() == nullptr) return false;
            value = next;
            used_next = true;
            return true;
        };
        if (arg == "--help" || arg == "-h")
            o.help = true;
        else if (arg == "--version")
            o.version = true;
        else if (arg == "--report")
            o.report = true;
        else if (arg == "--strict")
            o.strict = true;
        else if (arg == "--double")
            o.double_precision = true;
        else if (valued("--keep"))
            o.keep = value;
        else if (valued("--lapse-rate"))
            return lapse_rate(value, o.lapse_rate, why);
        else if (valued("--level-up")) {
            // Both bounds take five characters, sign included.
            if (!companion::whole_number(value, o.level_up) || o.level_up < -9999 ||
                o.level_up > 99999) {
                why = "--level-up=" + std::string(value) +
                      ": give a whole number of levels (0 is the lowest)";
                return false;
            }
        } else if (valued("--format")) {
            format_given = true;
            if (value == "netcdf" || value == "nc")
                o.format = Format::netcdf;
            else if (value == "grib")
                o.format = Format::grib;
            else {
                why = "--format=" + std::string(value) + ": give netcdf or grib";
                return false;
            }
        } else {
            why = "unknown option " + std::string(arg);
            return false;
        }
        return true;
    }
};

}  // namespace

bool parse_options(std::span<const std::string_view> args, Options& o, std::string& why) {
    Parser p{o, false, {}};
    bool files_only = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // After -- everything is a file, which lets a name begin with a dash; a lone - and an
        // empty argument are files as well.
        if (!files_only && arg == "--")
            files_only = true;
        else if (files_only || arg.empty() || arg[0] != '-' || arg == "-")
            p.files.emplace_back(arg);
        else {
            bool used_next = false;
            if (!p.option(arg, i + 1 < args.size() ? args[i + 1] : std::string_view(), used_next,
                          why))
                return false;
            i += used_next ? 1 : 0;
        }
    }
    // The loop has already run to its end, so a bad option fails even beside --help.
    if (o.help || o.version) return true;  // answered before the files are looked at
    if (p.files.size() < 2) {
        why = p.files.empty() ? "no input files and no output" : "no output file after the inputs";
        return false;
    }
    o.output = p.files.back();
    p.files.pop_back();
    o.inputs = p.files;
    // With --format=grib the name out.nc is accepted and its ending is not examined.
    if (!p.format_given && !format_of(o.output, o.format)) {
        why = "cannot tell the output's format by its name " + o.output +
              " (.nc, or .grib, .grib2, .grb); give --format=netcdf or --format=grib";
        return false;
    }
    return true;
}

// The defaults in parentheses repeat those of Options and have to change with them.
std::string usage() {
    return "usage: kelmar-model [OPTIONS] INPUT... OUTPUT\n"
           "Mean-sea-level pressure from a model's NetCDF or GRIB output in one command: the\n"
           "temperature on model levels, the (log of the) surface pressure and the surface\n"
           "geopotential are found in the INPUT files, converted to dataset files, reduced by\n"
           "kelmar and written to OUTPUT on the input's own grid and times.\n"
           "  OUTPUT.nc             CF NetCDF psl (Pa) on the temperature's coordinates\n"
           "  OUTPUT.grib, .grib2, .grb   GRIB msl (paramId 151), the surface pressure's\n"
           "                        edition, geometry, dates and steps\n"
           "Options:\n"
           "  --lapse-rate=GAM      the card's lapse rate in K/m (0.0065)\n"
           "  --level-up=N          the card's NLVLUP: the level N above the lowest (0)\n"
           "  --format=netcdf|grib  the output's format, whatever its name\n"
           "  --double              psl as doubles (NetCDF; floats by default)\n"
           "  --keep DIR            keep the dataset files, card and report in DIR\n"
           "  --report              kelmar's report on standard error\n"
           "  --strict              a warning from kelmar fails the run (exit status 1,\n"
           "                        nothing written); its warnings are shown in any case\n"
           "  -h, --help, --version\n"
           "Exit status: 0 written, 1 input refused or a warning under --strict (nothing\n"
           "written), 2 bad command line,\n"
           "134 kelmar failed (its report on standard error).\n";
}

}  // namespace model
