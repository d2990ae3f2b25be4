/*
 * Passes over one record without a buffer; length becomes 0 only at end of file.
 */
#include "dataset/dataset.h"
#include "io/unit.h"

namespace toolkit {

void rdskip(std::int64_t nf, std::int64_t& length, bool& ok) {
    const io::ReadStatus status = io::skip_record(nf);
    ok = status == io::ReadStatus::ok;
    if (status == io::ReadStatus::end_of_file) length = 0;
}

}  // namespace toolkit
