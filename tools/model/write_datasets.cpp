#include <cstring>
#include <vector>

#include "dataset/dataset.h"
#include "dataset/label.h"
#include "io/unit.h"
#include "tools/model/run.h"
#include "tools/nc2ds/dataset_writer.h"

namespace model {
namespace {

constexpr std::int64_t temp_unit = 11, lnsp_unit = 12, phis_unit = 13;
constexpr int ieee_words = 1;  // density 1: every value exactly, fastest to write and read

bool write_temperature(const Inputs& in, const std::vector<std::size_t>& levels,
                       nc2ds::DatasetWriter& temp, std::span<double> field, Progress& progress,
                       std::string& why) {
    const auto nx = static_cast<std::int64_t>(in.ta.nx), ny = static_cast<std::int64_t>(in.ta.ny);
    const std::size_t steps = in.ta.steps();
    for (std::size_t t = 0; t < steps; ++t) {
        for (std::size_t l : levels) {
            if (!in.ta.read(t, l, field, why)) return false;
            temp.put(static_cast<std::int64_t>(t) + 1, "TEMP", in.ta.level_codes[l], nx, ny, field);
        }
        progress.show("converting", t + 1, steps);
    }
    return true;
}

// phis.d, its writer gone before the temperature's is made (each holds a
// record of the grid).
bool write_phis(const Inputs& in, const WorkDirectory& dir, std::span<double> field,
                std::string& why) {
    nc2ds::DatasetWriter phis(phis_unit, field.size(), ieee_words);
    if (!phis.open(dir.file("phis.d"), why) || !in.phis.read(0, 0, field, why)) return false;
    phis.put(0, "PHIS", 1, static_cast<std::int64_t>(in.ta.nx), static_cast<std::int64_t>(in.ta.ny),
             field);
    return phis.close(why) && phis.commit(why);
}

}  // namespace

bool write_fixed_datasets(const Inputs& in, const std::vector<std::size_t>& levels,
                          const WorkDirectory& dir, Progress& progress, std::string& why) {
    std::vector<double> field(in.ta.points());
    if (!write_phis(in, dir, field, why)) return false;
    nc2ds::DatasetWriter temp(temp_unit, field.size(), ieee_words);
    return temp.open(dir.file("temp.d"), why) &&
           write_temperature(in, levels, temp, field, progress, why) && temp.close(why) &&
           temp.commit(why);
}

// The records go straight to `path` (a pipe kelmar reads, or a file of the
// kept directory): one LNSP record a step, level 1.
bool write_lnsp(const Inputs& in, const std::string& path, std::string& why) {
    const int error = io::connect(lnsp_unit, path, io::Form::dataset, io::Position::start);
    if (error != 0) {
        why = "cannot write " + path + ": " + std::strerror(error);
        return false;
    }
    io::hold_as_result(lnsp_unit);  // a file holds these records only; a pipe is left alone
    const std::size_t points = in.ta.points();
    std::vector<double> field(points);
    std::vector<std::int64_t> ibuf(toolkit::label_word::count + points + 2, 0);
    bool ok = true;
    for (std::size_t t = 0; ok && t < in.ta.steps(); ++t) {
        ok = in.lnsp.read(t, 0, field, why);
        if (!ok) break;
        toolkit::set_label(ibuf, "GRID", static_cast<std::int64_t>(t) + 1, "LNSP", 1,
                           static_cast<std::int64_t>(in.ta.nx), static_cast<std::int64_t>(in.ta.ny),
                           0, ieee_words);
        toolkit::putfld2(lnsp_unit, field, ibuf,
                         static_cast<std::int64_t>(ibuf.size() - toolkit::label_word::count));
    }
    if (!io::disconnect(lnsp_unit) && ok) {
        why = "cannot write " + path + ": the records could not all be written";
        ok = false;
    }
    return ok;
}

bool write_datasets(const Inputs& in, const std::vector<std::size_t>& levels,
                    const WorkDirectory& dir, Progress& progress, std::string& why) {
    return write_fixed_datasets(in, levels, dir, progress, why) &&
           write_lnsp(in, dir.file("lnsp.d"), why);
}

}  // namespace model
