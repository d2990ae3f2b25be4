#include <vector>

#include "tools/model/run.h"
#include "tools/nc2ds/dataset_writer.h"

namespace model {
namespace {

constexpr std::int64_t temp_unit = 11, lnsp_unit = 12, phis_unit = 13;
constexpr int ieee_words = 1;  // density 1: every value exactly, fastest to write and read

bool write_steps(const Inputs& in, const std::vector<std::size_t>& levels, nc2ds::DatasetWriter& temp,
                 nc2ds::DatasetWriter& lnsp, Progress& progress, std::string& why) {
    const auto nx = static_cast<std::int64_t>(in.ta.nx), ny = static_cast<std::int64_t>(in.ta.ny);
    std::vector<double> field(in.ta.points());
    const std::size_t steps = in.ta.steps();
    for (std::size_t t = 0; t < steps; ++t) {
        const auto step = static_cast<std::int64_t>(t) + 1;
        for (std::size_t l : levels) {
            if (!in.ta.read(t, l, field, why)) return false;
            temp.put(step, "TEMP", in.ta.level_codes[l], nx, ny, field);
        }
        if (!in.lnsp.read(t, 0, field, why)) return false;
        lnsp.put(step, "LNSP", 1, nx, ny, field);
        progress.show("converting", t + 1, steps);
    }
    return true;
}

}  // namespace

bool write_datasets(const Inputs& in, const std::vector<std::size_t>& levels, const WorkDirectory& dir,
                    Progress& progress, std::string& why) {
    const std::size_t points = in.ta.points();
    nc2ds::DatasetWriter temp(temp_unit, points, ieee_words), lnsp(lnsp_unit, points, ieee_words),
        phis(phis_unit, points, ieee_words);
    std::vector<double> field(points);
    if (!phis.open(dir.file("phis.d"), why) || !in.phis.read(0, 0, field, why)) return false;
    phis.put(0, "PHIS", 1, static_cast<std::int64_t>(in.ta.nx), static_cast<std::int64_t>(in.ta.ny), field);
    return temp.open(dir.file("temp.d"), why) && lnsp.open(dir.file("lnsp.d"), why) &&
           write_steps(in, levels, temp, lnsp, progress, why) && temp.close(why) && lnsp.close(why) &&
           phis.close(why) && temp.commit(why) && lnsp.commit(why) && phis.commit(why);
}

}  // namespace model
