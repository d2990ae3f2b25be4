// ds2nc: the GRID records of a dataset file of the toolkit as a NetCDF file.
#include <ctime>
#include <iostream>
#include <string_view>
#include <vector>

#include "tools/common/help_or_version.h"
#include "tools/ds2nc/convert.h"

namespace {

// "2024-05-01T12:00:00Z: ds2nc --grid=gaussian pmsl.d pmsl.nc", the
// history line of the file.
std::string history(int argc, char** argv) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    char stamp[32] = "";
    if (gmtime_r(&now, &utc)) std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::string line = std::string(stamp) + ": ds2nc";
    for (int i = 1; i < argc; ++i) line += std::string(" ") + argv[i];
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    companion::answer_help_or_version(argc, argv, "ds2nc", ds2nc::usage());
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    ds2nc::Options options;
    std::string why;
    if (!ds2nc::parse_options(args, options, why))
        companion::refuse_command_line("ds2nc", why, ds2nc::usage());
    if (options.help) {
        std::cout << ds2nc::usage();
        return 0;
    }
    return ds2nc::convert(options, history(argc, argv));
}
