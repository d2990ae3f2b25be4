// nc2ds: NetCDF model output into dataset files of the toolkit, one
// variable as GRID records, or with --kelmar the three inputs of kelmar.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "io/field_capacity.h"
#include "packing/packing.h"
#include "tools/common/companion_main.h"
#include "tools/common/lost_output.h"
#include "tools/common/same_file.h"
#include "tools/nc2ds/convert.h"
#include "tools/nc2ds/options.h"

using toolkit::nc4to8;

namespace {

// The files a run writes: the dataset file, or with --kelmar the three in
// the directory.
std::vector<std::string> outputs_of(const nc2ds::Options& o) {
    if (!o.kelmar) return {o.output};
    std::vector<std::string> files;
    for (const char* name : {"temp.d", "lnsp.d", "phis.d"})
        files.push_back((std::filesystem::path(o.output) / name).lexically_normal().string());
    return files;
}

bool distinct_files(const nc2ds::Options& o, std::string& why) {
    for (const std::string& output : outputs_of(o))
        if (!companion::output_is_not_an_input(o.inputs, output, why)) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string refused;
    if (!io::take_field_capacity(refused)) {
        companion::fail("nc2ds", refused);
        return 2;
    }
    nc2ds::Options options;
    const auto read = [&](std::span<const std::string_view> args, companion::Questions& asked,
                          std::string& why) {
        const bool understood = nc2ds::parse_options(args, options, why);
        asked = {options.help, options.version};
        return understood && (options.help || options.version || distinct_files(options, why));
    };
    const auto run = [&] {
        nc4to8("    ");  // fills the machine descriptor
        // The toolkit's writer ends the run itself when a record cannot be
        // written (a full disk): nc2ds says so in its own terms, naming the
        // file asked for, and ends as a refusal.
        companion::end_toolkit_failures_as("nc2ds");
        return options.kelmar ? nc2ds::convert_kelmar(options) : nc2ds::convert_variable(options);
    };
    return companion::companion_main(argc, argv, {"nc2ds", nc2ds::usage(), read, run});
}
