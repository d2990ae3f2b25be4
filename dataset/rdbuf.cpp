/*
 * Reads one record into the caller's buffer and reports the outcome through ok and length.
 */
#include "dataset/dataset.h"
#include "dataset/host_form.h"
#include "io/unit.h"

namespace toolkit {

void rdbuf(std::int64_t nf, std::span<std::int64_t> ibuf, std::int64_t& length, bool& ok) {
    ok = false;
    const std::int64_t wanted = length > 0 ? length : 0;
    // Never more words than the buffer holds.
    if (static_cast<std::uint64_t>(wanted) > ibuf.size()) return;
    const io::ReadStatus status =
        io::read_record(nf, ibuf.first(static_cast<std::size_t>(wanted)), record_width());
    if (status == io::ReadStatus::ok) ok = true;
    // Length drops to 0 only at end of file; an oversized request or another failure leaves it
    // unchanged.
    if (status == io::ReadStatus::end_of_file) length = 0;
}

}  // namespace toolkit
