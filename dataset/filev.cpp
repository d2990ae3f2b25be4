#include <algorithm>

#include "dataset/dataset.h"
#include "dataset/host_form.h"
#include "dataset/label.h"
#include "io/contract.h"
#include "io/unit.h"

namespace toolkit {

std::array<std::int64_t, 8> filev_kbuf{};
io::ReadFailure filev_refused_read;

namespace {

bool character_kind(std::int64_t kind) { return kind == nc4to8("LABL") || kind == nc4to8("CHAR"); }

// The next label, its data record passed over; false at end of file or on
// a read failure, which is kept when the system refused the read.
bool next_label(std::int64_t nf, std::span<std::int64_t> ibuf) {
    std::int64_t k = 0, len = 0;
    fbuffin(nf, ibuf, -8, k, len);
    if (k == 2 && io::last_read_failure(nf).fault == io::ReadFault::system_error)
        filev_refused_read = io::last_read_failure(nf);
    return k < 0;
}

}  // namespace

void filev(std::span<std::int64_t> levels, std::int64_t& nlev, std::span<std::int64_t> ibuf,
           std::int64_t nfl) {
    KELMAR_EXPECTS(ibuf.size() >= label_word::count);
    const std::int64_t nf = magnitude(nfl);
    if (nfl > 0) io::rewind(nf);
    nlev = 0;
    filev_refused_read = io::ReadFailure{};
    bool found = next_label(nf, ibuf);
    while (found && character_kind(ibuf[label_word::kind])) found = next_label(nf, ibuf);
    if (found) {
        const std::int64_t first_level = ibuf[label_word::level];
        std::copy_n(ibuf.begin(), label_word::count, filev_kbuf.begin());
        do {
            ++nlev;
            // Past the caller's table the levels are only counted.
            if (static_cast<std::uint64_t>(nlev) <= levels.size())
                levels[static_cast<std::size_t>(nlev - 1)] = ibuf[label_word::level];
            found = next_label(nf, ibuf);
        } while (found && !character_kind(ibuf[label_word::kind]) &&
                 ibuf[label_word::level] != first_level);
        std::copy_n(filev_kbuf.begin(), label_word::count, ibuf.begin());
    }
    io::rewind(nf);
}

}  // namespace toolkit
