/*
 * Writes one record for each time and level of a variable, and reports bad values once, with their
 * total, after the loops.
 */
#include <vector>

#include "tools/common/companion_main.h"
#include "tools/nc2ds/convert.h"

namespace nc2ds {

int refuse(const std::string& message) { return companion::fail("nc2ds", message); }

// The source needs at least `times` entries in its steps, and a code for each level when it has a
// level dimension.
bool write_source(const Source& s, DatasetWriter& writer, std::string_view name, std::int64_t level,
                  const Conversion& conversion, std::size_t times, std::string_view unusable_what,
                  std::string& why) {
    const auto nlon = static_cast<std::int64_t>(s.grid.lon.size());
    const auto nlat = static_cast<std::int64_t>(s.grid.lat.size());
    std::vector<double> slab, field(s.grid.points());
    BadValues missing, unusable;
    for (std::size_t t = 0; t < times; ++t) {
        for (std::size_t l = 0; l < s.levels.index.size(); ++l) {
            if (!read_field(s, t, s.levels.index[l], conversion, slab, field, missing, unusable,
                            why))
                return false;
            // After the first bad value no further record is put, but reading goes on so that the
            // counts and first positions cover all requested records. Records put earlier are not
            // taken back.
            if (missing.count != 0 || unusable.count != 0) continue;
            const std::int64_t code = s.level_pos >= 0 ? s.levels.codes[l] : level;
            writer.put(s.time.steps[t], name, code, nlon, nlat, field);
        }
    }
    // Missing values are reported first; unusable ones are named only when none are missing.
    if (missing.count != 0) {
        why = s.what() + ": " + std::to_string(missing.count) +
              (missing.count == 1 ? " missing or fill value" : " missing or fill values") +
              " (_FillValue, missing_value, outside valid_range, or not a number), the first at " +
              missing.first;
        return false;
    }
    if (unusable.count != 0) {
        why = s.what() + ": " + std::to_string(unusable.count) + " " + std::string(unusable_what) +
              ", the first at " + unusable.first;
        return false;
    }
    return true;
}

}  // namespace nc2ds
