// A run directory made ready: the inputs linked under fixed names, so that
// the command line of every run is the same few short names, the command
// and the run's identity written, and nothing left of an earlier run that
// could be taken for this run's outcome.
#include <sys/stat.h>

#include <system_error>

#include "tools/batch/batch.h"

namespace batch {
namespace {

bool relink(const fs::path& target, const fs::path& link, std::string& error) {
    std::error_code ec;
    fs::remove(link, ec);  // only a link of an earlier run: the manifest check saw to that
    fs::create_symlink(target, link, ec);
    if (ec) error = "cannot link " + link.string() + " to " + target.string() + ": " + ec.message();
    return !ec;
}

// The result of a model run takes the kind of its first file.
std::string model_result(const Run& run) {
    return kind_of(run.inputs.front()) == Kind::grib ? grib_result : netcdf_result;
}

}  // namespace

std::vector<std::string> link_names(const Run& run) {
    if (!run.model) return {temp_link, lnsp_link, phis_link, card_link};
    std::vector<std::string> names;
    for (std::size_t i = 1; i <= run.inputs.size(); ++i)
        names.push_back(model_link + std::to_string(i));
    return names;
}

std::string identity_of(const Run& run) {
    std::string text = "line " + run.text + "\n";
    for (const fs::path& input : run.inputs) {
        struct stat st {};
        if (stat(input.c_str(), &st) != 0) {
            text += "input missing " + input.string() + "\n";
            continue;
        }
        char when[64];
        std::snprintf(when, sizeof when, "%lld.%09ld", static_cast<long long>(st.st_mtim.tv_sec),
                      static_cast<long>(st.st_mtim.tv_nsec));
        text += "input " + std::to_string(st.st_size) + " " + when + " " + input.string() + "\n";
    }
    return text;
}

std::vector<std::string> run_arguments(const Run& run) {
    if (!run.model) return {"kelmar", temp_link, lnsp_link, phis_link, result_file, card_link};
    std::vector<std::string> args{"kelmar-model", "--report"};
    args.insert(args.end(), run.options.begin(), run.options.end());
    const std::vector<std::string> links = link_names(run);
    args.insert(args.end(), links.begin(), links.end());
    args.push_back(model_result(run));
    return args;
}

bool prepare_run(const Run& run, const fs::path& workdir, const Programs& programs,
                 std::string& error) {
    const fs::path dir = workdir / run.name;
    if (run.model && programs.model.empty()) {
        error = run.name +
                ": its files are NetCDF or GRIB, and there is no kelmar-model "
                "(--kelmar-model PATH names one)";
        return false;
    }
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        error = "cannot make " + dir.string() + ": " + ec.message();
        return false;
    }
    // The status goes first: a directory without one holds no finished run.
    for (const char* stale : {status_file, seconds_file, result_file, netcdf_result, grib_result,
                              report_file, stderr_file, command_file, identity_file}) {
        fs::remove(dir / stale, ec);
        if (ec) {
            error = "cannot remove " + (dir / stale).string() + ": " + ec.message();
            return false;
        }
    }
    const std::vector<std::string> links = link_names(run);
    for (std::size_t i = 0; i < links.size(); ++i)
        if (!relink(run.inputs[i], dir / links[i], error)) return false;
    std::string command;
    for (const std::string& a : run_arguments(run)) command += a + "\n";
    return write_whole(dir / command_file, command, error) &&
           write_whole(dir / identity_file, identity_of(run), error);
}

}  // namespace batch
