#include <array>

#include "tools/common/command_line.h"
#include "tools/dsplot/options.h"

namespace dsplot {
namespace {

using companion::take_value;
using companion::whole_number;

bool option(std::string_view arg, Options& o, std::string& why) {
    std::string_view v;
    std::int64_t n = 0;
    if (arg == "--help") {
        o.help = true;
    } else if (take_value(arg, "--name", v)) {
        if (v.size() <= 4) o.name = std::string(v);
        else why = "a record name has at most 4 characters, not " + std::string(v);
    } else if (take_value(arg, "--step", v)) {
        if (whole_number(v, n)) o.step = n;
        else why = "--step needs a whole number, not " + std::string(v);
    } else if (take_value(arg, "--level", v)) {
        if (whole_number(v, n)) o.level = n;
        else why = "--level needs a whole number (the level code), not " + std::string(v);
    } else if (take_value(arg, "--cell", v)) {
        if (whole_number(v, n) && n >= 1 && n <= 256) o.cell = n;
        else why = "--cell needs a number of pixels from 1 to 256, not " + std::string(v);
    } else if (take_value(arg, "--rows", v)) {
        if (v == "south-first" || v == "north-first") o.north_first = v == "north-first";
        else why = "--rows is south-first or north-first, not " + std::string(v);
    } else {
        why = "unknown option " + std::string(arg);
    }
    return why.empty();
}

}  // namespace

bool parse_options(std::span<const std::string_view> args, Options& o, std::string& why) {
    const auto one_option = [&](std::string_view arg) { return option(arg, o, why); };
    const std::string_view files = "a dataset file and a picture file name";
    return companion::options_and_two_files(args, one_option, o.help, files, o.input, o.output,
                                            why);
}

std::string usage() {
    return "usage: dsplot [OPTIONS] DATASET_FILE PICTURE.png\n"
           "Draws one numeric GRID record (the first, or the first that matches) as a map.\n"
           "  --name=NAME   record name (as given or in upper case)\n"
           "  --step=N      time step\n"
           "  --level=L     level code\n"
           "  --cell=N      pixels per grid point, 1 to 256 (chosen from the size)\n"
           "  --rows=south-first|north-first  row 1 (dim2) at the bottom or the top\n";
}

}  // namespace dsplot
