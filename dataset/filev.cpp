#include <algorithm>

#include "dataset/dataset.h"
#include "dataset/host_form.h"
#include "io/unit.h"

std::array<std::int64_t, 8> filev_kbuf{};

namespace {

bool character_kind(std::int64_t kind) { return kind == nc4to8("LABL") || kind == nc4to8("CHAR"); }

// The next label, its data record passed over; false at end of file or on
// a read failure.
bool next_label(std::int64_t nf, std::span<std::int64_t> ibuf) {
    std::int64_t k = 0, len = 0;
    fbuffin(nf, ibuf, -8, k, len);
    return k < 0;
}

}  // namespace

void filev(std::span<std::int64_t> levels, std::int64_t& nlev, std::span<std::int64_t> ibuf,
           std::int64_t nfl) {
    const std::int64_t nf = magnitude(nfl);
    if (nfl > 0) io::rewind(nf);
    nlev = 0;
    bool found = next_label(nf, ibuf);
    while (found && character_kind(ibuf[0])) found = next_label(nf, ibuf);
    if (found) {
        const std::int64_t first_level = ibuf[3];
        std::copy_n(ibuf.begin(), 8, filev_kbuf.begin());
        do {
            ++nlev;
            // Past the caller's table the levels are only counted.
            if (static_cast<std::uint64_t>(nlev) <= levels.size())
                levels[static_cast<std::size_t>(nlev - 1)] = ibuf[3];
            found = next_label(nf, ibuf);
        } while (found && !character_kind(ibuf[0]) && ibuf[3] != first_level);
        std::copy_n(filev_kbuf.begin(), 8, ibuf.begin());
    }
    io::rewind(nf);
}
