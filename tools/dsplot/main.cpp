// dsplot: a quick-look picture of one GRID record of a dataset file.
#include <iostream>
#include <string_view>
#include <vector>

#include "tools/common/help_or_version.h"
#include "tools/dsplot/plot.h"

int main(int argc, char** argv) {
    companion::answer_help_or_version(argc, argv, "dsplot", dsplot::usage());
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    dsplot::Options options;
    std::string why;
    if (!dsplot::parse_options(args, options, why))
        companion::refuse_command_line("dsplot", why, dsplot::usage());
    if (options.help) {
        std::cout << dsplot::usage();
        return 0;
    }
    return dsplot::plot(options);
}
