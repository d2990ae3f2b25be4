// kelmar-model: mean-sea-level pressure from a model's NetCDF or GRIB output
// in one command, by kelmar itself on dataset files of the levels it needs.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string_view>
#include <vector>

#include "packing/packing.h"
#include "termination/xit.h"
#include "tools/common/help_or_version.h"
#include "tools/common/output_file.h"
#include "tools/model/run.h"

namespace {

constexpr std::size_t most_points = 16777216;  // the largest field capacity kelmar takes

// The toolkit's writer ends the process itself when a record cannot be
// written (a full disk): the unfinished files go with it.
[[noreturn]] void end_of_run(int status) {
    companion::remove_pending_files();
    if (status != 0) {
        constexpr std::string_view line = "kelmar-model: the dataset files could not be written\n";
        (void)!::write(STDERR_FILENO, line.data(), line.size());
    }
    std::_Exit(status == 0 ? 0 : 1);
}

int refuse(const std::string& why) {
    std::cerr << "kelmar-model: " << why << '\n';
    return 1;
}

bool write_card(const model::WorkDirectory& dir, const model::Options& o, std::string& why) {
    std::ofstream card(dir.file("card"));
    card << model::card_text(o);
    card.close();
    if (!card) why = "cannot write " + dir.file("card");
    return static_cast<bool>(card);
}

int reduce(const model::Options& o) {
    std::string why;
    model::Inputs in;
    if (!model::find_inputs(o.inputs, in, why) || !model::fields_agree(in, why)) return refuse(why);
    if (in.ta.points() > most_points)
        return refuse(in.ta.what + ": a grid of " + std::to_string(in.ta.points()) + " points, beyond the " +
                      std::to_string(most_points) + " kelmar's fields can hold (KELMAR_FIELD_POINTS)");
    model::WorkDirectory dir;
    model::Progress progress;
    const auto levels = model::needed_levels(in.ta, o.level_up);
    if (!dir.make(o.keep, why) || !model::write_datasets(in, levels, dir, progress, why) ||
        !write_card(dir, o, why))
        return refuse(why);
    progress.clear();
    const model::KelmarRun run = model::run_kelmar(dir, in.ta.points());
    if (run.status != 0 || o.report) std::cerr << run.report;
    std::cerr << run.errors;
    if (run.status != 0) {
        std::cerr << "kelmar-model: kelmar failed (exit status " << run.status << ")\n";
        return 134;
    }
    if (run.fields_saved == 0)
        return refuse("kelmar saved no field: no temperature record at the chosen level "
                      "(its report: \"0    0 FIELDS SAVED\")");
    const bool written = o.format == model::Format::netcdf
                             ? model::write_netcdf_result(in, o, dir.file("pmsl.d"), progress, why)
                             : model::write_grib_result(in, o, dir.file("pmsl.d"), progress, why);
    progress.clear();
    return written ? 0 : refuse(why);
}

}  // namespace

int main(int argc, char** argv) {
    companion::answer_help_or_version(argc, argv, "kelmar-model", model::usage());
    toolkit::nc4to8("    ");  // fills the machine descriptor
    toolkit::set_exit_handler(end_of_run);
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    model::Options options;
    std::string why;
    if (!model::parse_options(args, options, why))
        companion::refuse_command_line("kelmar-model", why, model::usage());
    options.command.assign(argv, argv + argc);
    if (model::output_is_an_input(options, why)) {
        std::cerr << "kelmar-model: " << why << "; it would be overwritten\n";
        return 2;
    }
    return reduce(options);
}
