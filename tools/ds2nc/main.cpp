// ds2nc: the GRID records of a dataset file of the toolkit as a NetCDF file.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "tools/common/companion_main.h"
#include "tools/common/same_file.h"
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
    ds2nc::Options options;
    const auto read = [&](std::span<const std::string_view> args, companion::Questions& asked,
                          std::string& why) {
        const bool understood = ds2nc::parse_options(args, options, why);
        asked.help = options.help;
        const std::string inputs[] = {options.input, options.like};
        return understood &&
               (options.help || companion::output_is_not_an_input(inputs, options.output, why));
    };
    const int status = companion::companion_main(argc, argv, {"ds2nc", ds2nc::usage(), read, [&] {
                                                                  return ds2nc::convert(
                                                                      options, history(argc, argv));
                                                              }});
    // A netCDF-4 file whose writing failed (a full disk) stays open inside
    // the HDF5 library below netCDF, which tries to close it again at exit
    // and crashes there. A failed run has removed its temporary file and
    // said why; it ends without the libraries' exit handlers.
    if (status != 0) {
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(status);
    }
    return status;
}
