/*
 * Places a unit at the label record of a given entry by rewinding it and skipping two records,
 * label and data, for each entry before it: four records for number 3, none for 1.
 */
#include "io/unit.h"
#include "tools/common/dataset_entries.h"

namespace companion {

bool skip_to_entry(std::int64_t unit, std::int64_t number, std::string& why) {
    if (!io::rewind(unit)) {
        why = "cannot position the file at its start";
        return false;
    }
    for (std::int64_t n = 1; n < number; ++n) {
        if (io::skip_record(unit) != io::ReadStatus::ok ||
            io::skip_record(unit) != io::ReadStatus::ok) {
            why = "the file changed while it was read (entry " + std::to_string(n) + ")";
            return false;
        }
    }
    return true;
}

}  // namespace companion
