// kelmar-model: mean-sea-level pressure from a model's NetCDF or GRIB output
// in one command, by kelmar itself on dataset files of the levels it needs.
#include <cstdlib>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <iostream>
#include <string_view>
#include <vector>

#include "packing/packing.h"
#include "tools/common/companion_main.h"
#include "tools/common/lost_output.h"
#include "tools/common/same_file.h"
#include "tools/model/run.h"

namespace {

constexpr std::size_t most_points = 16777216;  // the largest field capacity kelmar takes

int refuse(const std::string& why) { return companion::fail("kelmar-model", why); }

// With --keep, the dataset files one after another and kelmar on them;
// else the surface pressure and the result streamed through pipes while
// kelmar runs. False with the exit status in `status` when it ends the run.
bool run_kelmar_on(const model::Inputs& in, const model::Options& o,
                   const model::WorkDirectory& dir, model::Progress& progress,
                   model::ResultSource& source, model::StreamedRun& outcome, int& status) {
    std::string why;
    const auto levels = model::needed_levels(in.ta, o.level_up);
    if (!model::write_card(dir, o, why)) return (status = refuse(why)), false;
    if (o.keep.empty()) {
        if (model::start_streamed_run(in, levels, dir, source, outcome, why)) return true;
        status = outcome.feeder_refused ? 1 : refuse(why);  // a refusal was said where it was met
        return false;
    }
    if (!model::write_datasets(in, levels, dir, progress, why))
        return (status = refuse(why)), false;
    progress.clear();
    outcome.kelmar = model::run_kelmar(dir, in.ta.points());
    source.path = dir.file("pmsl.d");
    if (!outcome.kelmar_failed()) return true;
    std::cerr << outcome.kelmar.report << outcome.kelmar.errors;
    std::cerr << "kelmar-model: kelmar failed (exit status " << outcome.kelmar.status << ")\n";
    status = 134;
    return false;
}

// Under --strict, a run of kelmar that ended well but warned fails before
// the result takes its name.
// `failure` is then the reason.
void fail_on_warnings(model::ResultSource& source, const model::StreamedRun& outcome,
                      std::string& failure) {
    source.finished = [ended = source.finished, &outcome, &failure](std::string& trouble) {
        if (!ended(trouble)) return false;
        const model::Warnings w = model::warnings_in(outcome.kelmar.errors);
        if (w.count == 0) return true;
        failure = "--strict: " + std::to_string(w.count) + " warning(s) from kelmar: " + w.first;
        trouble = failure;
        return false;
    };
}

int reduce(const model::Options& o) {
    std::string why;
    model::Inputs in;
    if (!model::find_inputs(o.inputs, in, why) || !model::fields_agree(in, why)) return refuse(why);
    if (in.ta.points() > most_points)
        return refuse(in.ta.what + ": a grid of " + std::to_string(in.ta.points()) +
                      " points, beyond the " + std::to_string(most_points) +
                      " kelmar's fields can hold (KELMAR_FIELD_POINTS)");
    if (o.format == model::Format::grib && in.lnsp.origin != model::Origin::grib)
        return refuse(o.output +
                      ": GRIB output takes its geometry, dates and steps from GRIB surface "
                      "pressure messages, and " +
                      in.lnsp.what + " is NetCDF");
    model::WorkDirectory dir;
    model::Progress progress;
    model::ResultSource source;
    model::StreamedRun outcome;
    int status = 0;
    if (!dir.make(o.keep, why)) return refuse(why);
    // A large grid in slices first; where that cannot tell the whole run's
    // outcome, the whole run tells it.
    if (const std::size_t slices = model::slices_for(in, o);
        slices > 1 && model::sliced_run(in, o, dir, slices, progress)) {
        progress.clear();
        return 0;
    }
    if (!run_kelmar_on(in, o, dir, progress, source, outcome, status)) return status;
    std::string strict_failure;
    if (o.strict) fail_on_warnings(source, outcome, strict_failure);
    const bool written = o.format == model::Format::netcdf
                             ? model::write_netcdf_result(in, o, source, progress, why)
                             : model::write_grib_result(in, o, source, progress, why);
    progress.clear();
    if (outcome.feeder_refused) return 1;  // the feeder said why
    if (outcome.kelmar_failed()) {
        std::cerr << outcome.kelmar.report << outcome.kelmar.errors;
        std::cerr << "kelmar-model: kelmar failed (exit status " << outcome.kelmar.status << ")\n";
        return 134;
    }
    if (o.report) std::cerr << outcome.kelmar.report;
    std::cerr << outcome.kelmar.errors;
    if (!strict_failure.empty()) return refuse(strict_failure);
    if (!written && why == "kelmar saved no field")
        why += ": no temperature record at the chosen level (its report: \"0    0 FIELDS SAVED\")";
    return written ? 0 : refuse(why);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef __GLIBC__
    // The buffers of a grid's fields, freed by one stage of the run, serve
    // the next from the heap instead of being mapped and faulted in anew.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
#endif
    model::Options options;
    const auto read = [&](std::span<const std::string_view> args, companion::Questions& asked,
                          std::string& why) {
        if (!model::parse_options(args, options, why)) return false;
        asked.help = options.help;
        asked.version = options.version;
        if (asked.help || asked.version) return true;
        options.command.assign(argv, argv + argc);
        return companion::output_is_not_an_input(options.inputs, options.output, why);
    };
    const auto run = [&] {
        toolkit::nc4to8("    ");  // fills the machine descriptor
        // The toolkit's writer ends the process itself when a record cannot
        // be written (a full disk): kelmar-model says so in its own terms.
        companion::end_toolkit_failures_as("kelmar-model");
        return reduce(options);
    };
    return companion::companion_main(argc, argv, {"kelmar-model", model::usage(), read, run});
}
