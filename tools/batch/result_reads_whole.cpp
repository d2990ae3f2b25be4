// Walks a result file entry by entry with the toolkit's dataset walk: each
// label record of 64 bytes, a density lblchk accepts, and a data record of
// the length the label asks for, up to a clean end of file at an entry's
// end.
#include "dataset/host_form.h"
#include "dataset/scan_dataset.h"
#include "io/unit.h"
#include "tools/batch/batch.h"

using namespace toolkit;

namespace batch {
namespace {

constexpr std::int64_t result_unit = 1;
constexpr std::int64_t max_record_bytes = 0xFFFFFFFF;  // what a count can frame

}  // namespace

bool result_reads_whole(const fs::path& file, std::int64_t& entries) {
    entries = 0;
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return false;
    if (io::connect(result_unit, file.string(), io::Form::dataset, io::Position::start, false) != 0)
        return false;
    ScanChecks checks;
    // lblchk ends the process on a density beyond its limit: such a label
    // is damage here, found before lblchk sees it.
    checks.label = [](ScannedEntry& e, std::string&) {
        return e.length_known && e.data_words >= 0 &&
               e.data_words <= max_record_bytes / record_width();
    };
    checks.entry = [&entries](const ScannedEntry& e, std::string&) {
        if (e.data_bytes != e.data_words * record_width()) return false;
        entries = e.number;
        return true;
    };
    ScanStop stop;
    const bool whole = scan_dataset(result_unit, checks, stop);
    io::disconnect(result_unit);
    return whole;
}

bool complete(const fs::path& dir, bool strict) {
    const Outcome o = read_outcome(dir);
    if (!o.finished || !passed(o, strict)) return false;
    std::error_code ec;
    // A model run's result is NetCDF or GRIB, which kelmar-model writes
    // under a temporary name and renames: there when whole.
    for (const char* model_result : {netcdf_result, grib_result})
        if (fs::exists(dir / model_result, ec))
            return fs::is_regular_file(dir / model_result, ec) &&
                   fs::file_size(dir / model_result, ec) > 0 && !ec;
    if (!o.fields) return false;
    std::int64_t entries = 0;
    return result_reads_whole(dir / result_file, entries) && entries == *o.fields;
}

}  // namespace batch
