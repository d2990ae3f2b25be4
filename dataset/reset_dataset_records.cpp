/*
 * Clears the shared label buffers, the refused-read record and the flags, so recpk2's messages can
 * print again.
 */
#include "dataset/records.h"

namespace toolkit {

void reset_dataset_records() {
    recput_jbuf.fill(0);
    fbuffin_jbuf.fill(0);
    filev_kbuf.fill(0);
    filev_refused_read = io::ReadFailure{};
    recpk2_flags = Recpk2Flags{};
}

}  // namespace toolkit
