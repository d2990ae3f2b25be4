#include "dataset/dataset.h"
#include "dataset/host_form.h"
#include "io/unit.h"

namespace toolkit {

void wrtbuf(std::int64_t nf, std::span<const std::int64_t> ibuf, std::int64_t length, bool& ok) {
    ok = false;
    const std::int64_t count = length > 0 ? length : 0;
    // Words the buffer does not hold cannot be written.
    if (static_cast<std::uint64_t>(count) > ibuf.size()) return;
    // The record is written through to the file, so that a full device or
    // a file that cannot be written fails this record, not a later flush
    // after the run has reported its records as saved.
    ok = io::write_record(nf, ibuf.first(static_cast<std::size_t>(count)), record_width()) &&
         io::flush(nf);
}

}  // namespace toolkit
