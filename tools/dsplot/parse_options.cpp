#include <array>
#include <charconv>

#include "tools/common/command_line.h"
#include "tools/dsplot/options.h"

namespace dsplot {
namespace {

bool whole_number(std::string_view text, std::int64_t& value) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc{} && p == end && !text.empty();
}

bool take_value(std::string_view arg, std::string_view key, std::string_view& value) {
    if (arg.size() <= key.size() || arg.substr(0, key.size()) != key || arg[key.size()] != '=')
        return false;
    value = arg.substr(key.size() + 1);
    return true;
}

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
    why.clear();
    std::array<std::string, 2> files;
    std::size_t named = 0;
    const auto one_option = [&](std::string_view arg) { return option(arg, o, why); };
    if (!companion::split_arguments(args, one_option, files, named, why)) return false;
    if (o.help) return true;
    if (named != 2) {
        why = "a dataset file and a picture file name are needed";
        return false;
    }
    o.input = files[0];
    o.output = files[1];
    return true;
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
