// nc2ds: NetCDF model output into dataset files of the toolkit, one
// variable as GRID records, or with --kelmar the three inputs of kelmar.
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string_view>
#include <vector>

#include "io/field_capacity.h"
#include "termination/xit.h"
#include "packing/packing.h"
#include "tools/common/help_or_version.h"
#include "tools/common/output_file.h"
#include "tools/nc2ds/convert.h"
#include "tools/nc2ds/dataset_writer.h"
#include "tools/nc2ds/options.h"

using toolkit::nc4to8;
using toolkit::set_exit_handler;

namespace {

// The toolkit's writer ends the run itself when a record cannot be written
// (a full disk): the unfinished files go with it, and the end is a refusal.
[[noreturn]] void end_of_run(int status) {
    companion::remove_pending_files();
    if (status != 0) {
        const std::string line = "nc2ds: cannot write " + std::string(nc2ds::output_in_writing()) +
                                 ": the records could not all be written\n";
        (void)!::write(STDERR_FILENO, line.data(), line.size());
    }
    std::_Exit(status == 0 ? 0 : 1);
}

}  // namespace

int main(int argc, char** argv) {
    std::string refused;
    if (!io::take_field_capacity(refused)) {
        std::cerr << "nc2ds: " << refused << "\n";
        return 2;
    }
    companion::answer_help_or_version(argc, argv, "nc2ds", nc2ds::usage());
    nc4to8("    ");  // fills the machine descriptor
    set_exit_handler(end_of_run);
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    nc2ds::Options options;
    std::string why;
    if (!nc2ds::parse_options(args, options, why))
        companion::refuse_command_line("nc2ds", why, nc2ds::usage());
    if (options.help) {
        std::cout << nc2ds::usage();
        return 0;
    }
    if (options.version) {
        std::cout << "nc2ds " << KELMAR_VERSION << '\n';
        return 0;
    }
    const int status = options.kelmar ? nc2ds::convert_kelmar(options)
                                      : nc2ds::convert_variable(options);
    std::cout.flush();
    return status;
}
