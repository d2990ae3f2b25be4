// A run directory made ready: the inputs linked under fixed names, so that
// the command line of every run is the same few short names, and nothing
// left of an earlier run that could be taken for this run's outcome.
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

}  // namespace

bool prepare_run(const Run& run, const fs::path& workdir, std::string& error) {
    const fs::path dir = workdir / run.name;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        error = "cannot make " + dir.string() + ": " + ec.message();
        return false;
    }
    // The status goes first: a directory without one holds no finished run.
    for (const char* stale : {status_file, seconds_file, result_file, report_file, stderr_file}) {
        fs::remove(dir / stale, ec);
        if (ec) {
            error = "cannot remove " + (dir / stale).string() + ": " + ec.message();
            return false;
        }
    }
    return relink(run.temp, dir / temp_link, error) && relink(run.lnsp, dir / lnsp_link, error) &&
           relink(run.phis, dir / phis_link, error) && relink(run.card, dir / card_link, error);
}

std::vector<std::string> kelmar_arguments() {
    return {"kelmar", temp_link, lnsp_link, phis_link, result_file, card_link};
}

}  // namespace batch
