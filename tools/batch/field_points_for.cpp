// The field capacity a kelmar run needs: the largest first field of its
// three inputs, read with the toolkit's dataset walk, so that a grid beyond
// the capacity kelmar would take by itself runs without a rebuild.
#include <cstdlib>

#include "dataset/scan_dataset.h"
#include "io/field_capacity.h"
#include "io/unit.h"
#include "tools/batch/batch.h"

using namespace toolkit;

namespace batch {
namespace {

constexpr std::int64_t input_unit = 2;

// The values (or data words, if more) of the first entry of `file` with a
// known length; 0 when it has none or cannot be read.
std::int64_t first_field_of(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return 0;
    if (io::connect(input_unit, file.string(), io::Form::dataset, io::Position::start, false) != 0)
        return 0;
    std::int64_t points = 0;
    ScanChecks checks;
    checks.label = [&points](ScannedEntry& e, std::string& reason) {
        if (!e.length_known || e.values <= 0) return true;
        points = std::max(e.values, e.data_words);
        reason = "first field found";
        return false;
    };
    ScanStop stop;
    scan_dataset(input_unit, checks, stop);
    io::disconnect(input_unit);
    return points;
}

// The capacity kelmar takes when started with the runner's environment.
std::int64_t inherited_capacity() {
    std::int64_t points = io::built_field_points;
    std::string why;
    if (const char* set = std::getenv(std::string(io::field_points_variable).c_str()))
        io::read_field_points(set, points, why);
    return points;
}

}  // namespace

std::int64_t field_points_for(const fs::path& dir) {
    std::int64_t needed = 0;
    for (const char* input : {temp_link, lnsp_link, phis_link})
        needed = std::max(needed, first_field_of(dir / input));
    if (needed <= inherited_capacity() || needed > io::most_field_points) return 0;
    return std::max(needed, io::least_field_points);
}

}  // namespace batch
