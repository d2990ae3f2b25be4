/*
 * Turns the command line into an Options, one argument at a time, with a sentence in why for a
 * value that cannot be accepted. parse_options wraps option in a callback for the shared
 * command-line helper, which is also given the places for the two file names. Failure travels
 * through why alone, so it has to be empty when parsing starts. The ending of the picture's name
 * is checked last, and not at all when help is asked for.
 */
#include <array>
#include <cctype>

#include "tools/common/command_line.h"
#include "tools/dsplot/options.h"

namespace dsplot {
namespace {

using companion::take_value;
using companion::whole_number;

bool png_name(std::string_view name) {
    // Something has to come before the ending: ".png" alone (4 characters) is refused, "a.png" (5)
    // is accepted. The test also keeps size() - 4 from wrapping round.
    if (name.size() < 5) return false;
    std::string end(name.substr(name.size() - 4));
    // tolower is defined only for unsigned char values and EOF, hence the cast of a possibly
    // negative char.
    for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return end == ".png";
}

bool option(std::string_view arg, Options& o, std::string& why) {
    std::string_view v;
    std::int64_t n = 0;
    if (arg == "--help" || arg == "-h") {
        o.help = true;
    } else if (take_value(arg, "--name", v)) {
        if (v.size() <= 4)
            o.name = std::string(v);
        else
            why = "a record name has at most 4 characters, not " + std::string(v);
    } else if (take_value(arg, "--step", v)) {
        // The optional stays unset unless the option is given, so that step 0 differs from no step
        // at all.
        if (whole_number(v, n))
            o.step = n;
        else
            why = "--step needs a whole number, not " + std::string(v);
    } else if (take_value(arg, "--level", v)) {
        if (whole_number(v, n))
            o.level = n;
        else
            why = "--level needs a whole number (the level code), not " + std::string(v);
    } else if (take_value(arg, "--cell", v)) {
        // 0 is refused because a cell of 0 in Options makes plot choose the size itself.
        if (whole_number(v, n) && n >= 1 && n <= 256)
            o.cell = n;
        else
            why = "--cell needs a number of pixels from 1 to 256, not " + std::string(v);
    } else if (take_value(arg, "--grid", v)) {
        if (v == "regular")
            o.grid = Grid::regular;
        else if (v == "centred")
            o.grid = Grid::centred;
        else if (v == "gaussian")
            o.grid = Grid::gaussian;
        else
            why = "--grid is regular, centred or gaussian, not " + std::string(v);
    } else if (take_value(arg, "--units", v)) {
        if (!v.empty() && v.size() <= 40)
            o.units = std::string(v);
        else
            why = "--units needs a text of 1 to 40 characters";
    } else if (take_value(arg, "--rows", v)) {
        // Assigned in both cases, so a later south-first undoes an earlier north-first.
        if (v == "south-first" || v == "north-first")
            o.north_first = v == "north-first";
        else
            why = "--rows is south-first or north-first, not " + std::string(v);
    } else {
        why = "unknown option " + std::string(arg);
    }
    // why is not cleared on entry: text left in it from before would make a valid option fail.
    return why.empty();
}

}  // namespace

bool parse_options(std::span<const std::string_view> args, Options& o, std::string& why) {
    const auto one_option = [&](std::string_view arg) { return option(arg, o, why); };
    const std::string_view files = "a dataset file and a picture file name";
    if (!companion::options_and_two_files(args, one_option, o.help, files, o.input, o.output, why))
        return false;
    // A PNG picture under another name would mislead whatever opens it.
    if (!o.help && !png_name(o.output)) {
        why = "the picture is written as PNG: its name must end in .png, not " + o.output;
        return false;
    }
    return true;
}

std::string usage() {
    return "usage: dsplot [OPTIONS] DATASET_FILE PICTURE.png\n"
           "Draws one numeric GRID record (the first, or the first that matches) as a map.\n"
           "  --name=NAME   record name (as given or in upper case)\n"
           "  --step=N      time step\n"
           "  --level=L     level code\n"
           "  --cell=N      pixels per grid point, 1 to 256 (chosen from the size)\n"
           "  --rows=south-first|north-first  row 1 (dim2) at the bottom or the top\n"
           "  --grid=regular|centred|gaussian longitude and latitude ticks: rows from pole\n"
           "                to pole, rows half a row from each pole (dsgen's data), or\n"
           "                Gaussian latitudes; longitudes from 0 in steps of 360/dim1\n"
           "  --units=UNITS the units of the values, written beside the colour bar\n"
           "The picture names the file and the record; the colour bar carries numbers.\n";
}

}  // namespace dsplot
