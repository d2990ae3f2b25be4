// Walks a result file entry by entry with the toolkit's record layer: each
// label record of 8 words, a density lblchk accepts, and a data record of
// the length the label asks for, up to a clean end of file at an entry's
// end.
#include <array>

#include "dataset/dataset.h"
#include "dataset/host_form.h"
#include "io/unit.h"
#include "tools/batch/batch.h"

using namespace toolkit;

namespace batch {
namespace {

constexpr std::int64_t result_unit = 1;
constexpr std::int64_t count_bytes = 4;  // each framing count of a record
constexpr std::int64_t max_record_bytes = 0xFFFFFFFF;  // what a count can frame

// One entry from the unit's position: 1 for a whole entry, 0 at a clean end
// of file, -1 when the file breaks off or is damaged.
int walk_entry(std::int64_t u) {
    std::array<std::int64_t, 8> label{};
    const std::int64_t start = io::position(u);
    std::int64_t length = 8;
    bool ok = false;
    rdbuf(u, label, length, ok);
    if (!ok) return io::last_read_status(u) == io::ReadStatus::end_of_file ? 0 : -1;
    if (io::position(u) - start != 8 * record_width() + 2 * count_bytes) return -1;
    take_label(label, label);
    // lblchk ends the process on a density beyond 32: such a label is
    // damage here, found before lblchk sees it.
    if (magnitude(label[7]) > 32) return -1;
    std::int64_t len = 0, nwds = 0, npack = 0;
    lblchk(len, nwds, npack, label);
    const std::int64_t data_words = len - 8 * host_machine();
    if (data_words < 0 || data_words > max_record_bytes / record_width()) return -1;
    const std::int64_t data_start = io::position(u);
    rdskip(u, length, ok);
    if (!ok) return -1;
    const std::int64_t held = io::position(u) - data_start - 2 * count_bytes;
    return held == data_words * record_width() ? 1 : -1;
}

}  // namespace

bool result_reads_whole(const fs::path& file, std::int64_t& entries) {
    entries = 0;
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return false;
    if (io::connect(result_unit, file.string(), io::Form::dataset, io::Position::start, false) != 0)
        return false;
    int step = 0;
    while ((step = walk_entry(result_unit)) == 1) ++entries;
    io::disconnect(result_unit);
    return step == 0;
}

bool complete(const fs::path& dir) {
    const Outcome o = read_outcome(dir);
    if (!o.finished || o.exit_status != 0 || !o.fields) return false;
    std::int64_t entries = 0;
    return result_reads_whole(dir / result_file, entries) && entries == *o.fields;
}

}  // namespace batch
