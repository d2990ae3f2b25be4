#include <algorithm>

#include "dataset/dataset.h"
#include "dataset/host_form.h"
#include "dataset/label.h"
#include "io/contract.h"
#include "termination/xit.h"

namespace toolkit {

std::array<std::int64_t, 16> recput_jbuf{};

namespace {

// The data words of the entry, as far as the buffer holds them.
std::span<std::int64_t> data_words(std::span<std::int64_t> ibuf, std::int64_t count) {
    if (count <= 0 || ibuf.size() <= label_word::count) return {};
    const std::size_t held = ibuf.size() - label_word::count;
    return ibuf.subspan(label_word::count,
                        std::min<std::uint64_t>(static_cast<std::uint64_t>(count), held));
}

void swap_label_characters(std::span<std::int64_t> ibuf) {
    if (!lendian()) return;
    swap_characters(ibuf[label_word::kind]);
    swap_characters(ibuf[label_word::name]);
}

// The label record in recput_jbuf: the eight words as they stand, or with
// 32-bit integer words sixteen halves, a character word's four characters
// followed by four blanks and an integer's zero high half before its value.
void build_label_record(std::span<const std::int64_t> ibuf, std::int64_t jblank) {
    const std::int64_t machine = host_machine();
    const std::size_t column = static_cast<std::size_t>(machine - 1);
    for (std::size_t i = 1; i <= 8; ++i) {
        recput_jbuf[static_cast<std::size_t>(machine) * (i - 1)] = 0;
        recput_jbuf[static_cast<std::size_t>(machine) * i - 1] = jblank;
        recput_jbuf[static_cast<std::size_t>(jbufpt[i - 1][column] - 1)] = ibuf[i - 1];
    }
}

}  // namespace

void recput(std::int64_t nf, std::span<std::int64_t> ibuf) {
    KELMAR_EXPECTS(ibuf.size() >= label_word::count);
    const std::int64_t jblank = nc4to8("    ");
    std::int64_t len = 0, nwds = 0, npack = 0;
    lblchk(len, nwds, npack, ibuf);
    const std::int64_t lhead = 8 * host_machine();
    const std::int64_t kind = ibuf[label_word::kind];
    const std::span<std::int64_t> data = data_words(ibuf, len - lhead);

    // The file holds every word as a big-endian host would: character words
    // and the halves of reals are put in that order for the write and given
    // back afterwards.
    flip_data(data, kind, npack);
    swap_label_characters(ibuf);
    build_label_record(ibuf, jblank);
    // The label record and the data record are written together, with one
    // write; which of them failed decides the code.
    bool label_ok = false, data_ok = false;
    wrtent(nf, recput_jbuf, lhead, ibuf.subspan(label_word::count), len - lhead, label_ok, data_ok);
    swap_label_characters(ibuf);
    flip_data(data, kind, npack);
    if (!label_ok) xit("RECPUT", -1);
    if (!data_ok) xit("RECPUT", -2);
}

}  // namespace toolkit
