// dsplot: a quick-look picture of one GRID record of a dataset file.
#include "tools/common/companion_main.h"
#include "tools/common/same_file.h"
#include "tools/dsplot/plot.h"

int main(int argc, char** argv) {
    // Shared by reference: read fills it, and the last lambda hands it on to plot.
    dsplot::Options options;
    const auto read = [&](std::span<const std::string_view> args, companion::Questions& asked,
                          std::string& why) {
        const bool understood = dsplot::parse_options(args, options, why);
        asked.help = options.help;
        const std::string inputs[] = {options.input};
        // With --help the two names are not needed, so the check that the picture is not written
        // over the dataset runs only for a real, well-parsed command.
        return understood &&
               (options.help || companion::output_is_not_an_input(inputs, options.output, why));
    };
    return companion::companion_main(
        argc, argv, {"dsplot", dsplot::usage(), read, [&] { return dsplot::plot(options); }});
}
